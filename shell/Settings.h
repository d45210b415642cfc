// The program's settings, with the values in force when no settings file
// exists, and the settings file (format version 18) that keeps them.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>

#include "shell/SharedValue.h"

namespace orvane {

// The airspeed limits are twelve-bit speeds in sixteenths of a metre per
// second: 4095 stands for 255.9375 m/s.
constexpr int kMaxAirspeed = 4095;

struct Settings {
  bool powerUserMode = false;
  bool powerUserDev = false;
  bool powerUserPersist = false;
  bool showSplash = true;
  bool enableOem = false;
  bool askIfConnected = true;
  bool noHandshaking = true;
  bool showDatamapReport = false;
  bool hideNonFatalErrors = true;
  bool promptHigherDatamap = false;
  bool disableScreenSaver = true;
  std::array<int, 5> airspeedColorSpeeds{};  // Vso, Vs1, Vfe, Vno, Vne; 0 to kMaxAirspeed
  double magneticInclination = 65.579;
  QString backupFolder;
  QString uploadFolder;
  QString checklistFolder;
  QString datalogFolder;
  SharedValue<int> commPortNumber = 99;  // where an instrument was last found; the search starts after it
  SharedValue<bool> holdPort = false;
  QString oemBackupFolder;
  QString oemCompanyName;
  QString oemContactText;
  QString oemPassword;  // kept in memory only; the file's line stays empty
  // The serial number the wizard binds a lockdown record to (leading zeros
  // removed; empty binds it to no instrument); kept in memory only.
  QString oemLockSerialText;
  std::array<int, 4> oemLockFlags{};
};

constexpr int kSettingsFileVersion = 18;

// The main window's fixed size (twips); its centred place is worked out from it.
constexpr int kMainWindowWidthTwips = 4485;
constexpr int kMainWindowHeightTwips = 5805;

// The main window's place as the settings file keeps it (twips).
struct WindowPlacement {
  int state = 0;  // 0 normal, 1 minimised, 2 maximised
  int top = 0;
  int left = 0;
};

// What reading a settings file found besides the settings themselves.
struct SettingsReadResult {
  QStringList logLines;             // to be written to the debug log, in order
  bool windowUsable = false;        // the stored place fits this screen
  WindowPlacement window;
  int productIndex = -1;            // -1: no product selected
  bool productIndexRead = false;
};

// Reads a settings file of format version 1 to 18 into settings. The values
// read before an error stay; the error is the last log line ("File Error
// Trapped: ..."). productCount bounds the stored product index.
SettingsReadResult ReadSettingsFile(const QByteArray& content, Settings& settings, QSize screenTwips,
                                    const QString& programFolder, int productCount);

// The whole file in format version 18 (37 lines, CR LF).
QByteArray WriteSettingsFile(const Settings& settings, QSize screenTwips, const WindowPlacement& window,
                             int productIndex);

// A number as text files print it: " 18 ", "-1 ", " 65.579 ".
QString NumberLine(double value);

}  // namespace orvane
