// The user's data folder of the program: settings, debug logs, the port map.
// The program and the simulator both find it here.
#pragma once

#include <QString>

namespace orvane {

// "$APPDATA/Orvane Support/" when APPDATA is set, else the same under the
// XDG data home (an absolute XDG_DATA_HOME, else ~/.local/share). Ends in
// "/"; the folder is not created here.
QString DataFolderPath();

}  // namespace orvane
