#include "operations/Actions.h"

#include "datalog/LogDownload.h"
#include "history/ServiceHistory.h"
#include "operations/DetectFirmwareVersion.h"
#include "operations/FirmwareBackup.h"
#include "operations/FirmwareUpload.h"
#include "operations/SettingsBackupWizard.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// The action as the service history names it: as the action list does.
QString ActionName(Action action) {
  switch (action) {
    case Action::DetectFirmwareVersion: return QStringLiteral("Detect Firmware Version");
    case Action::CreateFirmwareBackup: return QStringLiteral("Create Firmware Backup");
    case Action::SettingsBackupWizard: return QStringLiteral("Create Settings Backup");
    case Action::UpgradeFirmware: return QStringLiteral("Upgrade to Firmware");
    case Action::UploadBackup: return QStringLiteral("Upload Firmware/Settings Backup");
    case Action::ConfigureAirspeedColors: return QStringLiteral("Configure Airspeed Colors");
    case Action::SetMagneticInclination: return QStringLiteral("Set Magnetic Inclination");
    case Action::ConfigureChecklists: return QStringLiteral("Configure Checklists/Data Panels");
    case Action::RetrieveLoggedData: return QStringLiteral("Retrieve Logged Data");
    default: return QString();
  }
}

// The record's name for an editor's "Get": it read, and changed nothing.
QString ReadingName(Action action) {
  switch (action) {
    case Action::ConfigureAirspeedColors: return QStringLiteral("Read Airspeed Colors");
    case Action::SetMagneticInclination: return QStringLiteral("Read Magnetic Inclination");
    case Action::ConfigureChecklists: return QStringLiteral("Read Checklists/Data Panels");
    default: return ActionName(action);
  }
}

}  // namespace

bool RunInstrumentAction(Program& program, Action action, const std::function<bool()>& work, bool reading) {
  // Each action tells about the instrument's resets at most once.
  program.transfer.resetNoticeShown = false;
  program.trail.Begin(reading ? ReadingName(action) : ActionName(action), program.currentProductType);
  const bool succeeded = work();
  // Every action ends here, whatever became of it: its record is written now.
  RecordAction(program, succeeded);
  QStringList written;
  for (const TrailDevice& device : program.trail.Last().devices) written += device.files;
  if (!written.isEmpty()) program.ui.ShowFilesWritten(written);
  return succeeded;
}

bool EditorActionEnded(Program& program, EditorResult result) {
  if (result == EditorResult::NewerFirmware) program.trail.Ended(TrailOutcome::Refused);
  if (result == EditorResult::Canceled) program.trail.Ended(TrailOutcome::Canceled);
  return result == EditorResult::Succeeded;
}

bool RunInstrumentAction(Program& program, Action action) {
  // Each action joins here as its flow is built; until then choosing it does
  // nothing, as for any text the dispatch does not know. The settings
  // editors are windows: their "Get" and "Send" come here as work.
  return RunInstrumentAction(program, action, [&program, action] {
    switch (action) {
      case Action::DetectFirmwareVersion: return DetectFirmwareVersion(program);
      case Action::CreateFirmwareBackup: return CreateFirmwareBackup(program);
      case Action::SettingsBackupWizard: return StartWizard(program);
      case Action::UpgradeFirmware:
        return UploadNewFirmware(program, {.uploadFileName = kLatestFirmware,
                                           .autoUpgrade = true,
                                           .verifyAfterWrite = program.uploadOptions.verifyAfterWrite,
                                           .showChanges = program.uploadOptions.showChanges});
      case Action::UploadBackup:
        return UploadNewFirmware(program, {.verifyAfterWrite = program.uploadOptions.verifyAfterWrite,
                                           .showChanges = program.uploadOptions.showChanges});
      case Action::RetrieveLoggedData: return RetrieveLoggedData(program);
      default: return false;
    }
  });
}

}  // namespace orvane
