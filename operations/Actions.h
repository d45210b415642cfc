// Runs an action chosen in the main window (or named on the command line)
// that talks to an instrument. Runs on the link thread, to its end, and
// leaves a service record when it has reached for an instrument.
#pragma once

#include <functional>

#include "config/ConfigEditors.h"
#include "shell/Action.h"

namespace orvane {

class Program;

// True when the action succeeded.
bool RunInstrumentAction(Program& program, Action action);

// The same for work that stands for the action (an editor's "Get" or "Send",
// a command line's own call of the flow): it counts as one action of its own.
// reading: the work only reads the instrument (an editor's "Get"), and its
// record is named for the reading.
bool RunInstrumentAction(Program& program, Action action, const std::function<bool()>& work, bool reading = false);

// What a settings editor's result means for its action's record: true when
// it succeeded; a firmware that refused the editor or a cancellation is
// noted as such. An instrument without the values counts as a failure:
// nothing was read from it.
bool EditorActionEnded(Program& program, EditorResult result);

}  // namespace orvane
