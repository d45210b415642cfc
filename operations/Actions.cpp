#include "operations/Actions.h"

#include "config/ChecklistEditor.h"
#include "datalog/LogDownload.h"
#include "operations/DetectFirmwareVersion.h"
#include "operations/FirmwareBackup.h"
#include "operations/FirmwareUpload.h"
#include "shell/Program.h"

namespace orvane {

bool RunInstrumentAction(Program& program, Action action) {
  // Each action tells about the instrument's resets at most once.
  program.transfer.resetNoticeShown = false;
  // Each action joins here as its flow is built; until then choosing it does
  // nothing, as for any text the dispatch does not know.
  switch (action) {
    case Action::DetectFirmwareVersion: return DetectFirmwareVersion(program);
    case Action::CreateFirmwareBackup: return CreateFirmwareBackup(program);
    case Action::UpgradeFirmware:
      return UploadNewFirmware(program, {.uploadFileName = kLatestFirmware, .autoUpgrade = true});
    case Action::UploadBackup: return UploadNewFirmware(program, {});
    case Action::RetrieveLoggedData: return RetrieveLoggedData(program);
    // The editor's window follows when this succeeds.
    case Action::ConfigureChecklists: return EditChecklists(program);
    default: return false;
  }
}

}  // namespace orvane
