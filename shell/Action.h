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
  // Opens a data log CSV file written by this program in the plot window;
  // the window does it without the instrument.
  PlotLoggedData,
  // Opens the service history window; no instrument is needed.
  ServiceHistory,
  ConfigureProgramOptions,
};

}  // namespace orvane
