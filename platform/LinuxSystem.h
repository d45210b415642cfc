// The machine as seen from Linux: UPower or sysfs for the battery, the
// freedesktop screen saver and logind inhibitors over D-Bus, the locale.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <optional>

#include "platform/System.h"

namespace orvane {

class LinuxSystem : public System {
 public:
  int BatterySeconds() override;
  QSize ScreenSizeTwips() override { return {}; }
  QChar DecimalSeparator() override;
  QString ExecutableName() override;
  QString ExecutableFolder() override;
  ExecutableVersion Version() override;
  QStringList SetScreenSaverAndSleep(bool allowed) override;

 private:
  std::optional<uint> screenSaverCookie_;
  QDBusUnixFileDescriptor sleepInhibitor_;
};

// Reads /sys/class/power_supply-style folders: seconds left on a discharging
// battery, or -1. Separate so it can be tried on a made-up folder.
int BatterySecondsFromSysfs(const QString& powerSupplyFolder);

}  // namespace orvane
