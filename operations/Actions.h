// Runs an action chosen in the main window (or named on the command line)
// that talks to an instrument. Runs on the link thread, to its end.
#pragma once

namespace orvane {

class Program;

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

// True when the action succeeded.
bool RunInstrumentAction(Program& program, Action action);

}  // namespace orvane
