// The pages of the settings backup wizard: what each page shows, which pages
// "<  Back" and "Next  >" lead to, and what leaving a page keeps. Talks to no
// instrument; the wizard's flow (operations/SettingsBackupWizard) does that.
#pragma once

#include <QString>
#include <QVector>
#include <array>

#include "platform/WizardView.h"

namespace orvane {

class Program;

enum class WizardChoice { Regular = 0, Locked = 1, Unlock = 2, Rma = 3 };

// Pages with a role of their own in the flow.
constexpr int kRmaNumberPage = 1;
constexpr int kSaveAsPage = 2;
constexpr int kSectionsPage = 3;
constexpr int kLastLockPage = 9;
constexpr int kPasswordPage = 10;
constexpr int kCreatePage = 11;
constexpr int kDonePage = 12;

// One check box of a lock page: the instrument menus it locks. key names it
// on the command line.
struct LockCheckbox {
  QString caption;
  QString description;
  QString key;
  QVector<int> bits;
};

struct LockPage {
  int page = 0;
  QString title;
  QString master;
  QVector<LockCheckbox> boxes;
  QString note;  // below the boxes
};

// The lock pages 5 to 9, in page order.
const QVector<LockPage>& LockPages();

// Lock mask words as the settings keep them: word 0 holds bits 0..15.
using LockWords = std::array<int, 4>;
void AddLockBit(LockWords& words, int bit);

// The lock pages a product shows (EFIS pages for an EFIS, the EMS page for an
// EMS, the last page always).
bool ShowsLockPage(int page, int productType);

struct WizardState {
  int page = 0;
  WizardChoice choice = WizardChoice::Regular;
  int backPage = 0;
  int nextPage = 1;
  QString fileName;
  QString rmaNumber;  // the RMA path's number, as typed
  bool includeUserSettings = true;
  bool includeChecklists = true;
  bool includeUserCalibrations = false;
  // The lock bits each check box of the page shown stands for.
  std::array<LockWords, kWizardChecks> checkboxLockBits{};
};

// The wizard as StartWizard begins it (the choice, the RMA number and the
// file name cleared, the section choices on, on, off).
WizardState StartState(Program& program);

// The default name of the file a choice creates for the selected product.
QString DefaultSettingsFileName(WizardChoice choice, int productType);

// Whether the lock mask the file would carry locks no menu at all.
bool LocksNothing(const LockWords& flags);

// The page state.page as the window shows it; sets backPage and nextPage.
// The create step's page sums up what is about to be written; the last page
// says where it went and leads nowhere back.
WizardPageView BuildWizardPage(const Program& program, WizardState& state);

// Why no settings file can be written into the folder (not a full path, not
// there, not writable); empty when it can.
QString SaveFolderProblem(const QString& folder);

// Keeps what the user entered on the page being left.
void KeepPageEntries(Program& program, WizardState& state, const WizardAnswer& answer);

// The help page of the page shown, a file name in the help folder.
QString WizardHelpTopic(const WizardState& state);

}  // namespace orvane
