// Runs an action chosen in the main window (or named on the command line)
// that talks to an instrument. Runs on the link thread, to its end.
#pragma once

#include <functional>

#include "shell/Action.h"

namespace orvane {

class Program;

// True when the action succeeded.
bool RunInstrumentAction(Program& program, Action action);

// The same for work that an action's window starts (an editor's "Get" or
// "Send"): it counts as one action of its own.
bool RunInstrumentAction(Program& program, const std::function<bool()>& work);

}  // namespace orvane
