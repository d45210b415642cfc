// Holds off the screen saver and system suspend while the link is busy.
#pragma once

namespace orvane {

class Program;

// False holds them off, true lets them run again; a repeated call changes nothing.
void SetScreenSaverActive(Program& program, bool active);

}  // namespace orvane
