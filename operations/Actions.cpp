#include "operations/Actions.h"

#include "shell/Program.h"
#include "shell/Shell.h"

namespace orvane {

void RunInstrumentAction(Program& program, Action action) {
  // Each action joins here as its flow is built; until then choosing it does
  // nothing, as for any text the dispatch does not know.
  switch (action) {
    default:
      Q_UNUSED(program);
      break;
  }
}

}  // namespace orvane
