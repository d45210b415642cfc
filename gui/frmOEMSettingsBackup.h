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
class QPlainTextEdit;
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
  // A page body: its frame, its rows (a control and the label that describes
  // it) and the note below them; the window shows one body at a time.
  template <typename Control, int N>
  struct Body {
    QWidget* frame = nullptr;
    std::array<Control*, N> controls{};
    std::array<QLabel*, N> labels{};
    QLabel* note = nullptr;

    void ShowRow(int i, bool visible) const;
    // Shows the body with the page's note, or hides it.
    void Show(bool shown, const QString& pageNote) const;
  };

  QLabel* lblTitle_;
  Body<QRadioButton, kWizardOptions> options_;
  Body<QLineEdit, 2> entries_;  // each label above its field
  QLabel* lblAgain_;            // the second typing of a password
  QLineEdit* txtAgain_;
  QPushButton* cmdBrowse_;
  Body<QCheckBox, kWizardChecks> checks_;
  QCheckBox* chkMaster_;
  QPlainTextEdit* txtSummary_;  // the summary body: read-only, scrolls when long
  QPushButton* cmdHelp_;
  QPushButton* cmdBack_;
  QPushButton* cmdNext_;
  QPushButton* cmdCancel_;
};

}  // namespace orvane
