// The options dialog's logic: which boxes it ticks, what "Save" keeps, and
// the warning in front of the advanced options.
#pragma once

namespace orvane {

class Program;
struct Settings;

struct OptionBoxes {
  bool showSplash = false;
  bool askIfConnected = false;
  bool enableOem = false;
  bool persist = false;  // power user only
  bool dev = false;      // power user only
  bool showDatamap = false;
  bool errorHide = false;
  bool datamapWarning = false;
  bool disableScreenSaver = false;
  bool noHandshaking = false;  // never shown, so never changed by the dialog
  bool verifyAfterWrite = false;
  bool showChanges = false;
};

OptionBoxes OptionBoxesFrom(const Settings& settings);
// The settings' boxes and the upload options'.
OptionBoxes OptionBoxesFrom(const Program& program);

// "Save": keeps the boxes, writes the settings file and the upload options
// file, updates the main window.
void SaveOptions(Program& program, const OptionBoxes& boxes);

// Asked before the advanced page is shown; true to show it.
bool ConfirmAdvancedOptions(Program& program);

}  // namespace orvane
