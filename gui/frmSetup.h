// The options dialog: two pages of option boxes, "Save" and "Cancel".
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QTabBar;
class QWidget;

namespace orvane {

class Program;

class frmSetup : public QDialog {
  Q_OBJECT

 public:
  frmSetup(Program& program, QWidget* parent);

 private:
  void ShowTab(int index);
  void Save();

  Program& program_;
  QTabBar* tabs_;
  QWidget* pages_[2];
  QCheckBox *chkShowSplash_, *chkAskConnected_, *chkEnableOEM_, *chkRememberPower_, *chkDevPowerUser_;
  QCheckBox *chkShowDatamap_, *chkErrorHide_, *chkDatamapWarning_, *chkDisableScreenSaver_, *chkCommNone_;
  QCheckBox *chkVerify_, *chkShowChanges_;
  QLabel* lblPowerUser_;
};

}  // namespace orvane
