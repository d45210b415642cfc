/*
 * Switches the system screen saver and sleep through System only when the wanted state differs
 * from the recorded one, logging every note returned.
 */
#include "shell/ScreenSaver.h"

#include "shell/Program.h"

namespace orvane {

void SetScreenSaverActive(Program& program, bool active) {
  if (program.system.ExecutableName() == QLatin1String("EFIS-R4 Support")) return;
  if (active == program.screenSaverActive) return;
  program.screenSaverActive = active;
  for (const QString& note : program.system.SetScreenSaverAndSleep(active)) program.Log(note);
}

}  // namespace orvane
