// The program's settings, with the values in force when no settings file
// exists, and the settings file (format version 18) that keeps them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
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

// Up to sixteen copies of the program may run at once, and each writes the
// settings file when it closes: the file a copy writes holds the lines it
// changed since base (the file as it last read or wrote it, in the form it
// writes: mine differs from base there) and every other line as onDisk,
// the file now, has it, so another copy's changes are not undone. A file on
// disk of another length (none, or an older format) is not merged: mine.
QByteArray MergeSettingsFile(const QByteArray& base, const QByteArray& mine, const QByteArray& onDisk);

// A number as text files print it: " 18 ", "-1 ", " 65.579 ".
QString NumberLine(double value);

// Where a window stored at that place is shown, given the free areas of the
// screens there are now (one coordinate space, as the desktop lays them
// out): where it was while a grip of its top edge (where the title bar is)
// lies on a screen; else moved wholly onto the screen it overlaps most (the
// first when it overlaps none), its top left on that screen when it is the
// larger. A position saved with another screen layout (a second monitor
// unplugged) could otherwise put the window where nobody can reach it.
QRect OntoScreens(const QRect& window, const QList<QRect>& screens);

}  // namespace orvane
