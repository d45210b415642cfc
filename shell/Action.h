// The actions a user can choose in the main window, as values the action
// list holds beside its texts.
#pragma once

namespace orvane {

// The actions of the main window's action list.
enum class Action {
  None,
  DetectFirmwareVersion,
  CreateFirmwareBackup,
  SettingsBackupWizard,
  UpgradeFirmware,
  UploadBackup,
  ConfigureAirspeedColors,
  SetMagneticInclination,
  ConfigureChecklists,
  RetrieveLoggedData,
  ConfigureProgramOptions,
};

}  // namespace orvane
