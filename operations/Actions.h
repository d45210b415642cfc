// Runs an action chosen in the main window (or named on the command line)
// that talks to an instrument. Runs on the link thread, to its end.
#pragma once

#include "shell/Action.h"

namespace orvane {

class Program;

// True when the action succeeded.
bool RunInstrumentAction(Program& program, Action action);

}  // namespace orvane
