// Runs an action chosen in the main window (or named on the command line)
// that talks to an instrument. Runs on the link thread, to its end, and
// leaves a service record when it has reached for an instrument.
#pragma once

#include <functional>

#include "shell/Action.h"

namespace orvane {

class Program;

// True when the action succeeded.
bool RunInstrumentAction(Program& program, Action action);

// The same for work that stands for the action (an editor's "Get" or "Send",
// a command line's own call of the flow): it counts as one action of its own.
bool RunInstrumentAction(Program& program, Action action, const std::function<bool()>& work);

}  // namespace orvane
