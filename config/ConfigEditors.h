// The instrument side of the airspeed colour and magnetic inclination
// editors. Reading: a connection reads the values (every connection does);
// sending: the values go into the instrument as the one-off settings package
// "Config.efs" in the data folder, run as an upload job. EFIS firmware 2.9
// and later sets both from its own menu and is left alone. Each call runs on
// the link thread to its end and tells the user how it ended.
#pragma once

#include <QStringList>
#include <functional>

#include "config/AirspeedColors.h"

namespace orvane {

class Program;
struct FirmwareVersion;

enum class EditorResult {
  Succeeded,
  Failed,         // no connection, a failed upload (the user has been told)
  NewerFirmware,  // the firmware sets these values itself: the editor closes
  NoEntry,        // the instrument holds none of the values (or not all)
  Canceled,
};

// Firmware that sets airspeed colours and inclination from its own menu.
bool SetsConstantsItself(const FirmwareVersion& version);

inline const QString kConfigPackageName = QStringLiteral("Config.efs");

// showValues is called once the program-wide values hold what was read, for
// the caller to show them before the closing message.
EditorResult GetAirspeedColors(Program& program, const std::function<void()>& showValues);
// Limits that decrease are refused before connecting. unconfirmed names the
// limits the user neither read from the instrument nor typed ("Vso 3 kn"):
// they are sent only when the user agrees.
EditorResult SendAirspeedColors(Program& program, const AirspeedTable& speeds, const QStringList& unconfirmed = {});

EditorResult GetMagneticInclination(Program& program, const std::function<void()>& showValues);
// Degrees that do not fit the instrument are refused before connecting.
EditorResult SendMagneticInclination(Program& program, double degrees);

}  // namespace orvane
