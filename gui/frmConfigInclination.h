// The magnetic inclination editor: the degrees box, the value read from and
// sent to the EFIS, and the way to the maker's web page that looks the value
// up and to the help page about it.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include "gui/InstrumentDialog.h"

class QPushButton;

namespace orvane {

class Program;
enum class EditorResult;

// A text box that reads like a link and opens it when clicked.
class LinkBox : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class frmConfigInclination : public InstrumentDialog {
  Q_OBJECT

 public:
  frmConfigInclination(Program& program, LinkRunner runOnLink, QWidget* parent);

  // The maker's page for looking the inclination up.
  QString WebAddress() const;

 protected:
  void SetInputsEnabled(bool enabled) override;
  // The box as it is left becomes the program's inclination.
  void Closing() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The box as it is left: a number, which becomes the program's inclination.
  void TakeDegrees();

  QLineEdit* txtDegrees_;
  LinkBox* txtWebLink_;
  QPushButton *cmdGet_, *cmdSend_, *cmdHelp_, *cmdDone_;
};

}  // namespace orvane
