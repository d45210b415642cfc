/*
 * Copies values between the settings, the upload options and the dialog's boxes, and applies a
 * save. OptionBoxesFrom fills the boxes from the settings and, given a Program, from the upload
 * options too. SaveOptions writes them back, saves both files and refreshes the main window, whose
 * action list depends on the OEM box.
 */
#include "control/Options.h"

#include "control/PowerUser.h"
#include "control/Shell.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"

namespace orvane {

OptionBoxes OptionBoxesFrom(const Settings& s) {
  OptionBoxes b;
  b.showSplash = s.showSplash;
  b.askIfConnected = s.askIfConnected;
  b.enableOem = s.enableOem;
  b.persist = s.powerUserPersist;
  b.dev = s.powerUserDev;
  b.showDatamap = s.showDatamapReport;
  b.errorHide = s.hideNonFatalErrors;
  b.datamapWarning = s.promptHigherDatamap;
  b.disableScreenSaver = s.disableScreenSaver;
  b.noHandshaking = s.noHandshaking;
  return b;
}

OptionBoxes OptionBoxesFrom(const Program& program) {
  OptionBoxes b = OptionBoxesFrom(program.settings);
  b.verifyAfterWrite = program.uploadOptions.verifyAfterWrite;
  b.showChanges = program.uploadOptions.showChanges;
  return b;
}

void SaveOptions(Program& program, const OptionBoxes& b) {
  Settings& s = program.settings;
  s.showSplash = b.showSplash;
  s.askIfConnected = b.askIfConnected;
  s.enableOem = b.enableOem;
  s.showDatamapReport = b.showDatamap;
  s.hideNonFatalErrors = b.errorHide;
  s.promptHigherDatamap = b.datamapWarning;
  s.disableScreenSaver = b.disableScreenSaver;
  // The two power-user boxes are kept only while power user mode is on; otherwise both are stored
  // as false, whatever the boxes say. noHandshaking is never copied back.
  s.powerUserPersist = s.powerUserMode && b.persist;
  s.powerUserDev = s.powerUserMode && b.dev;
  SaveSettingsFile(program);
  program.uploadOptions = {b.verifyAfterWrite, b.showChanges};
  QString error;
  // A failed write is only logged; the new upload options stay in use for this run.
  if (!WriteUploadOptions(UploadOptionsPath(program.dataFolder), program.uploadOptions, &error))
    program.Log(QStringLiteral("Upload options file not written: ") + error);
  SetPowerUserControls(program);
  ReloadActionCombo(program);
}

bool ConfirmAdvancedOptions(Program& program) {
  return SafeMsgBox(program,
                    QStringLiteral("Warning: It is not advisable to change advanced options unless you are advised to "
                                   "do so \r\nby a Orvane Avionics technical support representative."),
                    Mb::OkCancel, QStringLiteral("Warning")) == MbAnswer::Ok;
}

}  // namespace orvane
