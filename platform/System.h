// What the program asks of the machine it runs on, beside windows and ports.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace orvane {

struct ExecutableVersion {
  int major = 0;
  int minor = 0;
  int revision = 0;
};

class System {
 public:
  virtual ~System() = default;

  // Remaining battery life in seconds; -1 when there is no figure (mains
  // power, no battery, unknown).
  virtual int BatterySeconds() = 0;

  // Screen size in twips (15 twips per pixel); empty without a screen.
  virtual QSize ScreenSizeTwips() = 0;

  // The user's decimal separator, as the locale writes 1.2.
  virtual QChar DecimalSeparator() = 0;

  // File name of the executable without extension, its folder, its version.
  virtual QString ExecutableName() = 0;
  virtual QString ExecutableFolder() = 0;
  virtual ExecutableVersion Version() = 0;

  // Holds the screen saver and system sleep off (false) or lets them be
  // (true). Returns lines worth logging (what could not be done); never fails.
  virtual QStringList SetScreenSaverAndSleep(bool allowed) = 0;
};

}  // namespace orvane
