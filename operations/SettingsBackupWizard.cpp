#include "operations/SettingsBackupWizard.h"

#include "link/Connection.h"
#include "link/PortControl.h"
#include "link/SafeMsgBox.h"
#include "oem/LockdownRecord.h"
#include "operations/FirmwareUpload.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"
#include "transfer/TransferJob.h"

namespace orvane {

namespace {

constexpr int kUpgradeStartWaitMs = 100;
constexpr int kCountdownSeconds = 5;
constexpr int kSecondMs = 1000;
constexpr int kMaxRmaDigits = 9;
constexpr int kMinPasswordLength = 3;
const QString kSaveLocationTitle = QStringLiteral("Save location");

// The page shown while the wizard works: its buttons off, no answer awaited.
void ShowBusy(Program& program, WizardPageView view, const QString& title) {
  view.title = title;
  view.busy = true;
  view.backEnabled = view.nextEnabled = view.cancelEnabled = false;
  view.browseEnabled = false;
  program.ui.ShowWizardPage(view);
}

bool IsRmaNumber(const QString& text) {
  if (text.isEmpty() || text.size() > kMaxRmaDigits) return false;
  for (QChar c : text)
    if (!c.isDigit()) return false;
  return true;
}

// The password rules of a locked backup or an unlock file, and the reserved
// password's, for a file bound to serial (empty: to none). False when the
// user has to go back (told why).
bool PasswordAccepted(Program& program, WizardChoice choice, const QString& password, const QString& serial) {
  const bool lockRecord = choice == WizardChoice::Locked || choice == WizardChoice::Unlock;
  if (lockRecord && password.size() < kMinPasswordLength) {
    SafeMsgBox(program, QStringLiteral("Error: Please choose a longer password."), Mb::Ok,
               QStringLiteral("Password too short"));
    return false;
  }
  if (PasswordCheck(password) != program.site.reservedPasswordCheck) return true;
  const QString quoted = QLatin1Char('"') + password + QLatin1Char('"');
  if (!program.settings.powerUserMode) {
    SafeMsgBox(program,
               QStringLiteral("Error: The password you have chosen is reserved.") + kNewLine + kNewLine +
                   QStringLiteral("Please choose a different password."),
               Mb::Ok, QStringLiteral("Reserved Password"));
    return false;
  }
  if (choice != WizardChoice::Unlock) {
    SafeMsgBox(program,
               QStringLiteral("Error: Reserved password ") + quoted +
                   QStringLiteral(" can only be used to create UNLOCK files.") + kNewLine + kNewLine +
                   QStringLiteral("Please choose a different password."),
               Mb::Ok, QStringLiteral("Reserved Password"), password);
    return false;
  }
  if (serial.isEmpty()) {
    SafeMsgBox(program,
               QStringLiteral("Error: Reserved password ") + quoted + QStringLiteral(" requires serial number.") +
                   kNewLine + kNewLine + QStringLiteral("Please enter a serial number."),
               Mb::Ok, QStringLiteral("Need Serial Number"), password);
    return false;
  }
  return true;
}

QString CreatingTitle(WizardChoice choice) {
  switch (choice) {
    case WizardChoice::Locked: return QStringLiteral("Creating locked OEM settings backup . . . ");
    case WizardChoice::Unlock: return QStringLiteral("Creating unlock file . . . ");
    case WizardChoice::Rma: return QStringLiteral("Creating RMA settings backup . . . ");
    default: return QStringLiteral("Creating OEM settings backup . . . ");
  }
}

TransferJobInputs JobInputs(const Program& program, const WizardState& state) {
  TransferJobInputs in;
  in.doBackup = in.backupOnly = true;
  in.bfName = program.settings.oemBackupFolder + state.fileName;
  in.oemUserSettings = state.includeUserSettings;
  in.oemChecklists = state.includeChecklists;
  in.oemUserCalibrations = state.includeUserCalibrations;
  switch (state.choice) {
    case WizardChoice::Regular: in.oemSettingsBackup = true; break;
    case WizardChoice::Locked: in.oemSettingsBackup = in.oemLock = in.oemVersionRecord = true; break;
    case WizardChoice::Unlock: in.oemSettingsBackup = in.oemUnlock = true; break;
    case WizardChoice::Rma: in.rmaSettingsBackup = true; break;
  }
  return in;
}

// The pages one after another until the wizard ends.
class Wizard {
 public:
  explicit Wizard(Program& program) : program_(program), state_(StartState(program)) {}

  bool Run() {
    const bool created = Walk();
    program_.ui.CloseWizard();
    return created;
  }

 private:
  bool Walk() {
    for (;;) {
      switch (Work()) {
        case WizardStep::Ended:
          // A connection or a backup that failed (the user has been told)
          // leaves every choice as it was, on the summary, for another try.
          // The RMA path's upgrade is not repeated.
          if (state_.page != kCreatePage || state_.choice == WizardChoice::Rma) return false;
          state_.page = lastShown_;
          continue;
        case WizardStep::Back: continue;
        case WizardStep::Done: break;
      }
      // The RMA path's countdown has shown its file: it goes on by itself.
      if (state_.page == kCreatePage && state_.choice == WizardChoice::Rma) continue;
      lastShown_ = state_.page;
      const WizardPageView view = BuildWizardPage(program_, state_);
      const WizardAnswer answer = program_.ui.ShowWizardPage(view);
      if (answer.button == WizardButton::Cancel) {
        program_.Log(state_.page == kDonePage ? QStringLiteral("User chose \"Done\" in the settings backup wizard")
                                              : QStringLiteral("User chose \"Cancel\" in the settings backup wizard"));
        if (state_.page != kDonePage) program_.trail.Ended(TrailOutcome::Canceled);
        return state_.page == kDonePage;
      }
      const bool accepted = EntriesAccepted(answer);
      KeepPageEntries(program_, state_, answer);
      if (!accepted) continue;  // the page again, with what was kept
      switch (answer.button) {
        case WizardButton::Back: state_.page = state_.backPage; break;
        case WizardButton::Next:
          // "Next  >" under the summary is the go-ahead for the create step.
          if (state_.page == kCreatePage)
            summaryAccepted_ = true;
          else
            state_.page = state_.nextPage;
          break;
        case WizardButton::Help:
          program_.ui.OpenHelp(program_.programFolder + QStringLiteral("help/") + WizardHelpTopic(state_));
          break;
        case WizardButton::ChangeLocation: ChangeLocation(); break;
        case WizardButton::Cancel: break;
      }
    }
  }

  // What the user typed on the page being left, checked when it is typed
  // rather than after connecting: a folder that takes no file, a password
  // typed differently twice, too short or reserved. False when the page is to
  // be shown again (the user has been told why).
  bool EntriesAccepted(const WizardAnswer& answer) {
    if (answer.button != WizardButton::Next && answer.button != WizardButton::Back) return true;
    if (state_.page == kSaveAsPage && answer.button == WizardButton::Next) {
      const QString problem = SaveFolderProblem(WithTrailingSlash(answer.entries[1]));
      if (!problem.isEmpty()) {
        SafeMsgBox(program_, problem, Mb::Ok | Mb::IconExclamation, kSaveLocationTitle);
        return false;
      }
    }
    if (state_.page == kPasswordPage && answer.entries[0] != answer.typedAgain) {
      SafeMsgBox(program_, QStringLiteral("The two passwords typed are not the same. Please type the password twice."),
                 Mb::Ok | Mb::IconExclamation, QStringLiteral("Passwords differ"));
      return false;
    }
    // The password rules, before the summary rather than after it.
    if (state_.page == kPasswordPage && answer.button == WizardButton::Next)
      return PasswordAccepted(program_, state_.choice, answer.entries[0], StripLeadingZeros(answer.entries[1]));
    return true;
  }

  // What a page does before it is shown (or instead of being shown).
  WizardStep Work() {
    const bool rma = state_.choice == WizardChoice::Rma;
    if (state_.page == kRmaNumberPage && !rma) {
      // Passed at once: a name edited earlier starts again from the default.
      state_.fileName = DefaultSettingsFileName(state_.choice, program_.currentProductType);
      state_.page = kSaveAsPage;
      return WizardStep::Done;
    }
    if (state_.page == kSaveAsPage && rma) {
      const WizardStep step = PrepareRmaBackup(program_, state_);
      if (step == WizardStep::Done) state_.page = kCreatePage;
      return step;
    }
    // Other paths show the summary first.
    if (state_.page == kCreatePage && (summaryAccepted_ || rma)) {
      summaryAccepted_ = false;
      const WizardStep step = CreateSettingsBackup(program_, state_);
      if (step == WizardStep::Done) state_.page = kDonePage;
      return step;
    }
    return WizardStep::Done;
  }

  void ChangeLocation() {
    const QString folder =
        BrowseForFolder(program_.ui, program_.settings.oemBackupFolder, QStringLiteral("Select a folder"), QString());
    if (!folder.isEmpty()) program_.Log(QStringLiteral("User chose folder ") + folder);
  }

  Program& program_;
  WizardState state_;
  int lastShown_ = 0;
  bool summaryAccepted_ = false;
};

}  // namespace

bool StartWizard(Program& program) { return Wizard(program).Run(); }

WizardStep PrepareRmaBackup(Program& program, WizardState& state) {
  if (!IsRmaNumber(state.rmaNumber)) {
    SafeMsgBox(program, QStringLiteral("Error: Invalid RMA Number"), Mb::Ok, QStringLiteral("Invalid RMA Number"));
    state.page = kRmaNumberPage;
    return WizardStep::Back;
  }
  state.page = kSaveAsPage;
  WizardPageView view = BuildWizardPage(program, state);
  ShowBusy(program, view, QStringLiteral("Upgrading to latest firmware . . . "));
  WaitMs(program, kUpgradeStartWaitMs);
  // Only a job that ran can say the instrument is up to date; a flow that
  // stopped before its job leaves the results cleared.
  program.transfer.job.out = {};
  UploadRequest upgrade;
  upgrade.uploadFileName = program.site.rmaPackagePattern;
  upgrade.upgradeForRmaBackup = true;
  upgrade.rmaNumber = state.rmaNumber;
  UploadNewFirmware(program, upgrade);
  const TransferJobOutputs& out = program.transfer.job.out;
  if (!out.jobSucceeded && !out.uploadNotNecessary) {
    SafeMsgBox(program, QStringLiteral("RMA Settings Backup Canceled (Upgrade to latest firmware did not complete)"),
               Mb::Ok, QStringLiteral("RMA Settings Backup Canceled"));
    return WizardStep::Ended;
  }
  state.fileName = QStringLiteral("rma_") + state.rmaNumber + QStringLiteral("_sn_") +
                   QString::number(program.link.learned.instrumentSerial) + QStringLiteral("_SETTINGS_ONLY.efs");
  program.settings.oemBackupFolder = RmaBackupFolder(program, state.rmaNumber);
  view = BuildWizardPage(program, state);
  for (WizardEntry& entry : view.entries) entry.enabled = false;
  for (int left = kCountdownSeconds; left > 0; --left) {
    ShowBusy(program, view, QStringLiteral("RMA Backup Save Location (%1):").arg(left));
    WaitMs(program, kSecondMs);
  }
  return WizardStep::Done;
}

WizardStep CreateSettingsBackup(Program& program, WizardState& state) {
  if (!PasswordAccepted(program, state.choice, program.settings.oemPassword, program.settings.oemLockSerialText)) {
    state.page = kPasswordPage;
    return WizardStep::Back;
  }
  // A record whose mask is zero locks nothing: the instrument that loads the
  // file is left (or made) unlocked. The text allows it; the user decides.
  if (state.choice == WizardChoice::Locked && LocksNothing(program.settings.oemLockFlags) &&
      SafeMsgBox(program,
                 QStringLiteral("No menu has been chosen to be locked: an instrument that loads this file will have "
                                "no menu locked.") +
                     kNewLine + kNewLine + QStringLiteral("Create a locked settings backup that locks nothing?"),
                 Mb::YesNo | Mb::IconExclamation | Mb::DefaultButton2, QStringLiteral("No menus locked")) != MbAnswer::Yes) {
    program.Log(QStringLiteral("User chose not to create a locked file that locks nothing"));
    state.page = kLastLockPage;
    return WizardStep::Back;
  }
  // Checked again here for callers without the pages (the command line);
  // the RMA folder comes from the site settings.
  if (state.choice != WizardChoice::Rma) {
    QString problem = SaveFolderProblem(program.settings.oemBackupFolder);
    if (state.fileName.trimmed().isEmpty())
      problem = QStringLiteral("Please enter a file name and the full path of the folder to save it in.");
    if (!problem.isEmpty()) {
      SafeMsgBox(program, problem, Mb::Ok | Mb::IconExclamation, kSaveLocationTitle);
      state.page = kSaveAsPage;
      return WizardStep::Back;
    }
  }
  const QString target = program.settings.oemBackupFolder + state.fileName;
  if (!ConfirmReplaceFile(program, target)) {
    // The RMA name is fixed: there is nothing else to choose.
    if (state.choice == WizardChoice::Rma) {
      program.trail.Ended(TrailOutcome::Canceled);
      return WizardStep::Ended;
    }
    state.page = kSaveAsPage;
    return WizardStep::Back;
  }
  state.page = kCreatePage;
  const WizardPageView view = BuildWizardPage(program, state);
  ShowBusy(program, view, QStringLiteral("Connecting . . . "));
  if (!Connect(program, {.newConnection = true, .reporting = true})) return WizardStep::Ended;
  ShowBusy(program, view, CreatingTitle(state.choice));
  RunTransferJob(program, JobInputs(program, state));
  ShowProgressWindow(program);
  const bool succeeded = program.transfer.job.out.jobSucceeded;
  // A lost connection has already given the port back.
  if (program.link.linkConnected || program.link.loaderMode) Disconnect(program, true, false);
  if (!succeeded) {
    SafeMsgBox(program, QStringLiteral("Backup failed"), Mb::Ok | Mb::IconError, QStringLiteral("Backup Failed"));
    return WizardStep::Ended;
  }
  program.Log(QStringLiteral("Settings backup created: ") + target);
  return WizardStep::Done;
}

}  // namespace orvane
