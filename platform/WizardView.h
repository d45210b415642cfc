// What the settings backup wizard's window shows of one page, and what the
// user did there. The logic builds the page; a front end only draws it.
#pragma once

#include <QString>
#include <array>

namespace orvane {

// Summary: the note alone, in a read-only box that scrolls when it is long.
enum class WizardBody { None, Options, Entries, Checkboxes, Summary };

struct WizardOption {
  QString caption;
  QString description;
  bool visible = true;
};

struct WizardEntry {
  QString label;
  QString text;
  bool visible = true;
  bool enabled = true;
  bool secret = false;  // a password: never shown, not even while it is typed
  // A password set here is typed twice: a second field under it starts with
  // the same text, and the answer carries both.
  bool typedTwice = false;
};

struct WizardCheck {
  QString caption;
  QString description;
  bool visible = false;
  bool checked = false;
};

constexpr int kWizardOptions = 4;
constexpr int kWizardChecks = 5;

struct WizardPageView {
  QString title;
  WizardBody body = WizardBody::None;
  std::array<WizardOption, kWizardOptions> options;
  int selected = 0;
  std::array<WizardEntry, 2> entries;
  bool browseVisible = false;  // "Change Location"
  bool browseEnabled = true;
  QString masterCaption;
  std::array<WizardCheck, kWizardChecks> checks;
  QString note;  // the body's note; empty: hidden
  bool backEnabled = true;
  bool nextEnabled = true;
  bool cancelEnabled = true;
  QString cancelCaption = QStringLiteral("Cancel");
  bool focusNext = false;  // after "Change Location"
  // Shown while the wizard works (connecting, the backup, the countdown):
  // the call returns at once, without an answer.
  bool busy = false;
};

enum class WizardButton { Back, Next, Cancel, Help, ChangeLocation };

struct WizardAnswer {
  WizardButton button = WizardButton::Cancel;
  int selected = 0;
  std::array<QString, 2> entries;
  QString typedAgain;  // the second field of the entry typed twice
  std::array<bool, kWizardChecks> checked{};
};

}  // namespace orvane
