#include "operations/Actions.h"

#include "config/ChecklistEditor.h"
#include "datalog/LogDownload.h"
#include "operations/DetectFirmwareVersion.h"
#include "operations/FirmwareBackup.h"
#include "operations/FirmwareUpload.h"
#include "operations/SettingsBackupWizard.h"
#include "shell/Program.h"

namespace orvane {

bool RunInstrumentAction(Program& program, const std::function<bool()>& work) {
  // Each action tells about the instrument's resets at most once.
  program.transfer.resetNoticeShown = false;
  return work();
}

bool RunInstrumentAction(Program& program, Action action) {
  // Each action joins here as its flow is built; until then choosing it does
  // nothing, as for any text the dispatch does not know. The settings
  // editors are windows: their "Get" and "Send" come here as work.
  return RunInstrumentAction(program, [&program, action] {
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
      // The editor's window follows when this succeeds.
      case Action::ConfigureChecklists: return EditChecklists(program);
      default: return false;
    }
  });
}

}  // namespace orvane
