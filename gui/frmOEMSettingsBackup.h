// The settings backup wizard's window: one title, three page bodies on top of
// each other (options, two text fields, check boxes) and the buttons. It draws
// the pages the wizard's logic builds and hands back the button pressed with
// what was entered; it decides nothing itself.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "platform/WizardView.h"

class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace orvane {

class frmOEMSettingsBackup : public QDialog {
  Q_OBJECT

 public:
  explicit frmOEMSettingsBackup(QWidget* parent);

  void ShowPage(const WizardPageView& page);
  // Waits, processing events, for a button or the window's close request
  // (which answers Cancel). Not while a busy page is shown.
  WizardAnswer WaitForButton();
  // The page's entries as they stand, with the given button.
  WizardAnswer Answer(WizardButton button) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Press(WizardButton button);
  void MasterClicked();
  void SlaveClicked();

  bool busy_ = false;
  bool syncing_ = false;  // the master and the check boxes do not trigger each other
  QEventLoop* waiting_ = nullptr;
  std::optional<WizardButton> pressed_;
  QLabel* lblTitle_;
  QWidget* frameOptions_;
  QWidget* frameEnterText_;
  QWidget* frameCheckboxes_;
  std::array<QRadioButton*, kWizardOptions> optChoice_;
  std::array<QLabel*, kWizardOptions> lblOptDesc_;
  QLabel* lblOptionNote_;
  std::array<QLabel*, 2> lblEntryDesc_;
  std::array<QLineEdit*, 2> txtEntry_;
  QLabel* lblAgain_;  // the second typing of a password
  QLineEdit* txtAgain_;
  QPushButton* cmdBrowse_;
  QLabel* lblEntryNote_;
  QCheckBox* chkMaster_;
  std::array<QCheckBox*, kWizardChecks> chkSlave_;
  std::array<QLabel*, kWizardChecks> lblCheckDesc_;
  QLabel* lblCheckNote_;
  QPushButton* cmdHelp_;
  QPushButton* cmdBack_;
  QPushButton* cmdNext_;
  QPushButton* cmdCancel_;
};

}  // namespace orvane
