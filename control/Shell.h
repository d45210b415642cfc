// The main window's logic: start-up, the action list, dispatch of "Go", the
// battery check, the screen-saver and sleep guard, help and closing. The Qt
// window and the command-line front end both drive the program through here.
#pragma once

#include <QString>

#include "operations/Actions.h"

namespace orvane {

class Program;

// Brings every subsystem into its first state, in the fixed order of a start.
// False when the program must end at once (too many instances, a section type
// table missing); the settings file is then not written.
bool StartUp(Program& program);

// ProgramFolder and DataFolder (both ending in "/").
void GetPathVariables(Program& program);

void LoadProductList(Program& program);
bool LocalLoadSectionTypeInfo(Program& program);

// Settings file: read at start-up, written on Save and on closing.
QString SettingsFilePath(const Program& program);
void ReadSettingsFile(Program& program);
void SaveSettingsFile(Program& program);
// Keeps the port number where an instrument was last found in the settings
// file and every other value as the file has it: for a front end whose other
// settings come from its command line, not from the user's choices.
void SavePortNumber(Program& program);

// Selects a product (the list's click) and rebuilds the action list.
void SelectProduct(Program& program, int index);
void ReloadActionCombo(Program& program);

// "Go": logs the user's choice and tells which action to run (none while the
// window is hidden).
struct ActionListEntry;
Action Dispatch(Program& program, const ActionListEntry& chosen);

// Help page by topic; the empty topic opens the contents page.
void ShowHelp(Program& program, const QString& topic = QString());

// A close request: refused (false) while connecting (a box says so) or while
// an action runs on the link thread (the status line says why, and a box the
// first time); else the settings are written. Unload, once the link thread
// has ended, logs and closes the debug log.
extern const QString kCloseRefused;
// Why, in the box shown the first time.
extern const QString kCloseRefusedWhy;
bool QueryClose(Program& program);
void Unload(Program& program);

}  // namespace orvane
