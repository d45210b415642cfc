/*
 * Checks how the settings file is read and written, and how a saved window is placed back on the
 * screens. The file holds one value per CRLF line, with a version number first; the reader applies
 * only the lines that the version has, keeps defaults or earlier values for the rest, and returns
 * log lines, the window place and the product index separately. Window positions are used only
 * when the saved screen size matches the current one. OntoScreens moves a saved rectangle back
 * onto the screens present now.
 */
#include <gtest/gtest.h>

#include "shell/Settings.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// Matches the screen size stored in Version17File, so its window place is taken.
const QSize kScreen(19200, 10800);
const QString kProgramFolder = QStringLiteral("/opt/orvane/");

// Builds a file body with CRLF after every line, including the last.
QByteArray Lines(std::initializer_list<const char*> lines) {
  QByteArray out;
  for (const char* line : lines) out += QByteArray(line) + "\r\n";
  return out;
}

// A version-17 file with every value differing from the defaults, so each test can see which
// values were read.
QByteArray Version17File() {
  return Lines({" 17 ", "True", "False", "False", "True", "False", "True", "False", "True", "False",
                " 1 ", " 2 ", " 3 ", " 4 ", " 5 ", "-12.5 ", "/b/", "/u/", "/c/", "/d/", " 19200 ", " 10800 ",
                " 0 ", " 300 ", " 400 ", " 7 ", "True", " 2 ", "/oem/", "Acme", "Visit acme", "secret",
                " 1 ", " 0 ", " 1 ", " 0 "});
}

// A version-2 file holds only the screen size, window place and port; everything else keeps its
// default, and every folder falls back to the program folder.
TEST(SettingsFile, Version2TakesOnlyThePortBeyondTheWindow) {
  Settings s;
  const auto r = ReadSettingsFile(Lines({" 2 ", " 19200 ", " 10800 ", " 0 ", " 100 ", " 200 ", " 5 "}), s, kScreen,
                                  kProgramFolder, 4);
  EXPECT_TRUE(r.logLines.isEmpty()) << r.logLines.join('\n').toStdString();
  EXPECT_EQ(s.commPortNumber, 5);
  EXPECT_TRUE(r.windowUsable);
  EXPECT_EQ(r.window.top, 100);
  EXPECT_EQ(r.window.left, 200);
  EXPECT_FALSE(r.productIndexRead);
  const Settings defaults;
  EXPECT_EQ(s.showSplash, defaults.showSplash);
  EXPECT_EQ(s.magneticInclination, defaults.magneticInclination);
  for (const QString& folder : {s.backupFolder, s.uploadFolder, s.checklistFolder, s.datalogFolder, s.oemBackupFolder})
    EXPECT_EQ(folder, kProgramFolder);
  EXPECT_EQ(s.oemCompanyName, QStringLiteral("(Your Company Name)"));
  EXPECT_TRUE(s.oemContactText.startsWith(QStringLiteral("Visit ")));
}

// Eleven of the values are the two-valued flags and picks; the others are numbers and texts that
// each differ from the defaults.
TEST(SettingsFile, Version17ReadsEveryValueButThePowerUserFlags) {
  Settings s;
  const auto r = ReadSettingsFile(Version17File(), s, kScreen, kProgramFolder, 4);
  EXPECT_TRUE(r.logLines.isEmpty()) << r.logLines.join('\n').toStdString();
  EXPECT_FALSE(s.powerUserMode);
  EXPECT_FALSE(s.powerUserDev);
  EXPECT_FALSE(s.showSplash);
  EXPECT_FALSE(s.enableOem);
  EXPECT_TRUE(s.askIfConnected);
  EXPECT_FALSE(s.noHandshaking);
  EXPECT_TRUE(s.showDatamapReport);
  EXPECT_FALSE(s.hideNonFatalErrors);
  EXPECT_TRUE(s.promptHigherDatamap);
  EXPECT_FALSE(s.disableScreenSaver);
  EXPECT_EQ(s.airspeedColorSpeeds, (std::array<int, 5>{1, 2, 3, 4, 5}));
  EXPECT_DOUBLE_EQ(s.magneticInclination, -12.5);
  EXPECT_EQ(s.datalogFolder, QStringLiteral("/d/"));
  EXPECT_EQ(s.commPortNumber, 7);
  EXPECT_FALSE(s.holdPort) << "the hold state is restored only in power-user mode";
  EXPECT_EQ(r.productIndex, 2);
  EXPECT_EQ(s.oemCompanyName, QStringLiteral("Acme"));
  EXPECT_EQ(s.oemLockFlags, (std::array<int, 4>{1, 0, 1, 0}));
}

// Persist is set, so the power-user flags are written as they are; the password is kept in memory
// only.
TEST(SettingsFile, Version18RoundTripsAndKeepsThePasswordOffDisk) {
  Settings written;
  written.powerUserMode = written.powerUserDev = written.powerUserPersist = true;
  written.holdPort = true;
  written.enableOem = true;
  written.airspeedColorSpeeds = {10, 20, 30, 40, -50};
  written.magneticInclination = 65.579;
  written.backupFolder = QStringLiteral("/home/tech/backups/");
  written.commPortNumber = 42;
  written.oemCompanyName = QStringLiteral("Caf\u00e9 Aero");
  written.oemPassword = QStringLiteral("hunter2");
  written.oemLockFlags = {1, 1, 0, 1};
  // The braces give the window state, top and left; 3 is the product index.
  const QByteArray file = WriteSettingsFile(written, kScreen, {2, 10, 20}, 3);
  EXPECT_EQ(file.count("\r\n"), test::kSettingsFileLines);
  EXPECT_TRUE(file.startsWith(" 18 \r\nTrue\r\nTrue\r\n"));
  EXPECT_TRUE(file.contains("\r\n 65.579 \r\n"));
  EXPECT_TRUE(file.contains("\r\n-50 \r\n"));
  // Text is written in UTF-8, so the accented letter takes two bytes.
  EXPECT_TRUE(file.contains("Caf\xC3\xA9 Aero"));
  EXPECT_FALSE(file.contains("hunter2"));

  Settings read;
  const auto r = ReadSettingsFile(file, read, kScreen, kProgramFolder, 4);
  EXPECT_TRUE(r.logLines.isEmpty()) << r.logLines.join('\n').toStdString();
  EXPECT_TRUE(read.powerUserMode && read.powerUserDev && read.powerUserPersist && read.holdPort);
  // A limit written as -50 is clamped to 0 when it is read back.
  EXPECT_EQ(read.airspeedColorSpeeds, (std::array<int, 5>{10, 20, 30, 40, 0})) << "limits are kept to 0..4095";
  EXPECT_EQ(read.magneticInclination, written.magneticInclination);
  EXPECT_EQ(read.backupFolder, written.backupFolder);
  EXPECT_EQ(read.commPortNumber, 42);
  EXPECT_EQ(read.oemCompanyName, written.oemCompanyName);
  EXPECT_TRUE(read.oemPassword.isEmpty());
  EXPECT_EQ(read.oemLockFlags, written.oemLockFlags);
  EXPECT_EQ(r.window.state, 2);
  EXPECT_EQ(r.productIndex, 3);
}

// Remembered folders and the OEM texts come back as they were saved, in any
// script; a file saved before the settings were kept in UTF-8 holds Latin-1
// lines, which still read as they were meant (a line of each kind in one file).
TEST(SettingsFile, TextsInAnyScriptSurviveSaveAndLoad) {
  const struct {
    const char* name;
    QString text;
    QByteArray latin1;  // the line as an older file holds it; empty: it had none
  } cases[] = {
      {"Cyrillic", QStringLiteral("/home/tech/\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/"), {}},
      {"Japanese", QStringLiteral("\u6771\u4eac\u822a\u7a7a"), {}},
      {"Symbols", QStringLiteral("\u2708 Aero \u20ac 5"), {}},
      {"Latin1", QStringLiteral("/home/tech/Gr\u00f6\u00dfe/Caf\u00e9/"), "/home/tech/Gr\xF6\xDF" "e/Caf\xE9/"},
  };
  for (const auto& c : cases) {
    Settings written;
    written.backupFolder = written.uploadFolder = written.checklistFolder = written.datalogFolder = c.text;
    written.oemBackupFolder = written.oemCompanyName = written.oemContactText = c.text;
    QByteArray file = WriteSettingsFile(written, kScreen, {}, -1);
    // Seven text fields hold the same text, so it appears seven times.
    EXPECT_EQ(file.count(c.text.toUtf8()), 7) << c.name;
    // An older file: every second text line in Latin-1, the others in UTF-8.
    if (!c.latin1.isEmpty()) file.replace("\r\n" + c.text.toUtf8() + "\r\n" + c.text.toUtf8(),
                                          "\r\n" + c.text.toUtf8() + "\r\n" + c.latin1);
    Settings read;
    const auto r = ReadSettingsFile(file, read, kScreen, kProgramFolder, 4);
    EXPECT_TRUE(r.logLines.isEmpty()) << c.name << r.logLines.join('\n').toStdString();
    // Every field must read back the same text, whether its line was UTF-8 or Latin-1.
    for (const QString* value : {&read.backupFolder, &read.uploadFolder, &read.checklistFolder, &read.datalogFolder,
                                 &read.oemBackupFolder, &read.oemCompanyName, &read.oemContactText})
      EXPECT_EQ(*value, c.text) << c.name;
  }
}

TEST(SettingsFile, NumbersArePrintedInPlainDecimal) {
  const struct {
    double value;
    const char* line;
  } cases[] = {{18, " 18 "},           {-1, "-1 "},       {0, " 0 "},
               {65.579, " 65.579 "},   {-12.5, "-12.5 "}, {100000, " 100000 "},
               {-2147483648.0, "-2147483648 "}, {0.000001, " 0.000001 "}};
  // Non-negative numbers get a leading space, negative ones their minus sign; each is followed by
  // a space, with no exponent and no trailing zeros.
  for (const auto& c : cases) EXPECT_EQ(NumberLine(c.value), QLatin1String(c.line)) << c.value;
}

TEST(SettingsFile, ValuesAboveFiveDigitsSurviveTheRoundTrip) {
  // An 8K screen is 115 200 twips wide; a window far to the right is as large.
  const QSize wideScreen(115200, 64800);
  Settings written;
  written.airspeedColorSpeeds = {100000, 0, 0, 0, 0};
  written.commPortNumber = 7;
  written.oemCompanyName = QStringLiteral("Acme");
  // The window top of 123456 is a six-digit value, like the screen width.
  const QByteArray file = WriteSettingsFile(written, wideScreen, {0, 123456, 100000}, 1);
  EXPECT_TRUE(file.contains("\r\n 115200 \r\n 64800 \r\n")) << file.toStdString();

  Settings read;
  const auto r = ReadSettingsFile(file, read, wideScreen, kProgramFolder, 4);
  EXPECT_TRUE(r.logLines.isEmpty()) << r.logLines.join('\n').toStdString();
  EXPECT_TRUE(r.windowUsable);
  EXPECT_EQ(r.window.top, 123456);
  EXPECT_EQ(r.window.left, 100000);
  // 100000 is clamped to the top limit of 4095.
  EXPECT_EQ(read.airspeedColorSpeeds, (std::array<int, 5>{4095, 0, 0, 0, 0})) << "limits are kept to 0..4095";
  EXPECT_EQ(read.commPortNumber, 7);
  EXPECT_EQ(read.oemCompanyName, written.oemCompanyName) << "lines after the large numbers are read too";
}

// Without persist, both power-user flag lines are written as False, whatever the flags hold in
// memory.
TEST(SettingsFile, WithoutPersistThePowerUserFlagsAreWrittenOff) {
  Settings s;
  s.powerUserMode = s.powerUserDev = true;
  s.powerUserPersist = false;
  EXPECT_TRUE(WriteSettingsFile(s, kScreen, {}, -1).startsWith(" 18 \r\nFalse\r\nFalse\r\n"));
}

// A version the reader does not take makes it ignore the whole file, so the defaults remain, such
// as showSplash true.
TEST(SettingsFile, BadVersionLinesKeepTheDefaults) {
  const struct {
    const char* first;
    const char* logged;
  } cases[] = {{" 19 ", "File error: File version (19) is too large (expected 18)"},
               {" 0000018", "File error: Non-numeric file version ( 0000018)"},
               {"abc", "File error: Non-numeric file version (abc)"},
               {"", "File error: Non-numeric file version ()"}};
  for (const auto& c : cases) {
    Settings s;
    QByteArray file = Version17File();
    // Only the first line, the version, is swapped for the case's text.
    file.replace(0, file.indexOf("\r\n"), c.first);
    const auto r = ReadSettingsFile(file, s, kScreen, kProgramFolder, 4);
    ASSERT_EQ(r.logLines.size(), 1) << c.first;
    EXPECT_EQ(r.logLines[0], QString::fromLatin1(c.logged));
    EXPECT_EQ(s.commPortNumber, Settings{}.commPortNumber);
    EXPECT_TRUE(s.showSplash);
  }
}

// Lines read before a failure stay applied and those after it are not, so showSplash, which is
// read early, is false in every case.
TEST(SettingsFile, AnErrorPartWayKeepsWhatWasReadBeforeIt) {
  const struct {
    QByteArray file;
    const char* error;
  } cases[] = {
      {Version17File().left(Version17File().indexOf("/b/")), "Input past end of file"},
      {Version17File().replace(" 3 \r\n", "three\r\n"), "\"three\" is not a whole number"},
      {Version17File().replace("\r\n 2 \r\n/oem/", "\r\n 9 \r\n/oem/"), "product index 9 is not in the product list"},
      {QByteArray(Version17File()).replace("\r\n", "\n"), nullptr},  // Unix line ends read the same
  };
  for (const auto& c : cases) {
    Settings s;
    const auto r = ReadSettingsFile(c.file, s, kScreen, kProgramFolder, 4);
    // The LF-only case runs to the end with no error and still reads this flag.
    EXPECT_FALSE(s.showSplash) << "read before the error";
    if (!c.error) {
      EXPECT_TRUE(r.logLines.isEmpty());
      continue;
    }
    ASSERT_FALSE(r.logLines.isEmpty());
    EXPECT_TRUE(r.logLines.last().startsWith(QStringLiteral("File Error Trapped: ")));
    EXPECT_TRUE(r.logLines.last().contains(QString::fromLatin1(c.error))) << r.logLines.last().toStdString();
    // The OEM company line comes after every failing point, so it stays empty.
    EXPECT_TRUE(s.oemCompanyName.isEmpty()) << "not read after the error";
  }
}

// A different screen size drops only the window place; the other values, such as the port, are
// still read.
TEST(SettingsFile, AnotherScreenSizeLeavesTheWindowWhereItIs) {
  Settings s;
  const auto r = ReadSettingsFile(Version17File(), s, QSize(1, 1), kProgramFolder, 4);
  EXPECT_FALSE(r.windowUsable);
  EXPECT_EQ(r.logLines, QStringList{QStringLiteral("Screen Width/Height changed. Window positions will not be loaded.")});
  EXPECT_EQ(s.commPortNumber, 7);
}

// A place saved under another screen layout: rectangles in, rectangle out,
// worked out by hand. Two screens side by side (the second a little lower),
// a 300 x 390 window.
TEST(WindowPlace, AWindowOffEveryScreenIsBroughtBackOntoOne) {
  // As a worked case, a window stored at x 1870 overlaps the left screen by 50 pixels, so it moves
  // to 1920 - 300 = 1620. A window stored at y 1200 moves up to 1050 - 390 = 660. A window that
  // overlaps no screen goes to the top left of the first screen listed.
  const QRect left(0, 0, 1920, 1050);      // a panel takes the bottom 30
  const QRect right(1920, 100, 1280, 1024);
  const QSize size(300, 390);
  const struct {
    const char* what;
    QList<QRect> screens;
    QPoint stored;
    QPoint shown;
  } cases[] = {
      {"on the first screen: stays", {left, right}, {100, 200}, {100, 200}},
      {"on the second screen: stays", {left, right}, {2500, 300}, {2500, 300}},
      {"across both screens: stays", {left, right}, {1800, 150}, {1800, 150}},
      {"below the panel, the top still on screen: stays", {left}, {100, 900}, {100, 900}},
      {"only the last 50 pixels on screen: too little to take", {left}, {1870, 200}, {1620, 200}},
      {"on the second screen, now unplugged", {left}, {2500, 300}, {1620, 300}},
      {"above the top of the screen", {left}, {500, -100}, {500, 0}},
      {"the top in the gap above the lower screen", {left, right}, {2500, 40}, {2500, 100}},
      {"far off, overlapping nothing: onto the first", {right, left}, {-5000, -5000}, {1920, 100}},
      {"below both screens", {left, right}, {400, 1200}, {400, 660}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OntoScreens(QRect(c.stored, size), c.screens), QRect(c.shown, size)) << c.what;
  // Larger than the screen: its top left on the screen.
  EXPECT_EQ(OntoScreens(QRect(QPoint(-50, -50), QSize(800, 700)), {QRect(0, 0, 640, 480)}), QRect(0, 0, 800, 700));
  EXPECT_EQ(OntoScreens(QRect(QPoint(10, 10), size), {}), QRect(QPoint(10, 10), size)) << "no screen: as it was";
}

}  // namespace
}  // namespace orvane
