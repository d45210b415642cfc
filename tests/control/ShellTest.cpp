/*
 * Checks the program shell, meaning start-up, the product and action lists, dispatch, battery and
 * screen-saver guards, saving settings, closing, help and options, against a test program with a
 * scripted user interface, a fake system and folders of its own. StartUp must succeed before any
 * other shell call: it finds a free instance slot for the debug log, loads the product catalogue
 * and the section type table, and sets the caption. SelectProduct rebuilds the action list from
 * the current settings, and QueryClose followed by Unload writes the settings file that a later
 * Program built on the same interface, system and clock reads back at its own StartUp.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <array>
#include <map>
#include <memory>
#include <set>

#include "control/Options.h"
#include "control/Shell.h"
#include "operations/Battery.h"
#include "shell/ScreenSaver.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// Each test gets a fresh TestProgram; helpers read the debug log, write the firmware configuration
// in the program folder, and find a product's list index from its type.
class ShellTest : public ::testing::Test {
 protected:
  Program& P() { return *t_.program; }
  QByteArray Log() { return test::ReadAll(P().log.FilePath()); }
  void WriteFirmwareConfig(const QByteArray& content) {
    test::WriteAll(t_.env.programFolder() + QStringLiteral("firmware/firmware_config.ini"), content);
  }
  int IndexOfType(int type) { return test::IndexOfProductType(P(), type); }

  test::TestProgram t_;
};

// These expectations hold only for the default firmware configuration: 8 products, none selected,
// actions disabled, and a caption marking the demo catalogue.
TEST_F(ShellTest, StartUpOpensTheLogReadsTheCatalogueAndSetsTheCaption) {
  ASSERT_TRUE(StartUp(P()));
  EXPECT_EQ(P().dataFolder, t_.env.dataFolder());
  EXPECT_EQ(P().log.InstanceSlot(), 1);
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains("\tLog File Started\r\n"));
  EXPECT_TRUE(log.contains("\tLoadProductList\r\n"));
  EXPECT_TRUE(log.contains("\tLocalLoadSectionTypeInfo\r\n"));
  EXPECT_TRUE(log.contains("\tProduct Support Exe Version: v1.0.0\r\n"));
  EXPECT_EQ(P().mainWindow.products.size(), 8);
  EXPECT_EQ(P().mainWindow.productIndex, -1);
  EXPECT_FALSE(P().mainWindow.actionsEnabled);
  EXPECT_EQ(P().mainWindow.caption, QStringLiteral(" Product Support V1.0 (DEMO CATALOGUE)"));
  EXPECT_EQ(P().sectionTypes.Name(44), QStringLiteral("Lockdown Record"));
  EXPECT_EQ(P().csvSeparator, QLatin1Char(','));
}

// A firmware configuration holding only "FILE VERSION=2" makes the caption fall back to the
// executable's version text.
TEST_F(ShellTest, CaptionFallsBackToTheExecutableVersion) {
  WriteFirmwareConfig("FILE VERSION=2\n");
  ASSERT_TRUE(StartUp(P()));
  EXPECT_EQ(P().mainWindow.caption, QStringLiteral(" Product Support v1.0.0"));
}

// With a comma as the decimal separator a comma can no longer separate CSV fields, so the
// separator becomes a semicolon.
TEST_F(ShellTest, ADecimalCommaLocaleSeparatesCsvWithSemicolons) {
  t_.system.decimalSeparator = QLatin1Char(',');
  ASSERT_TRUE(StartUp(P()));
  EXPECT_EQ(P().csvSeparator, QLatin1Char(';'));
}

TEST_F(ShellTest, ASeventeenthInstanceEndsWithoutTouchingAnything) {
  // Sixteen other logs each take an instance slot and open their file, filling every slot before
  // the test program starts.
  std::array<std::unique_ptr<DebugLog>, 16> others;
  QDir().mkpath(t_.env.dataFolder());
  for (auto& log : others) {
    log = std::make_unique<DebugLog>();
    log->SetFolder(t_.env.dataFolder());
    ASSERT_TRUE(log->FindInstanceSlot());
    log->Open();
  }
  t_.ui.ExpectBox(QString(), QStringLiteral("Error: too many instances of this program are open!"), MbAnswer::Ok);
  EXPECT_FALSE(StartUp(P()));
  // A refused start creates no settings file.
  EXPECT_FALSE(QFile::exists(SettingsFilePath(P())));
  // Each other log still holds a single CRLF-terminated line, so the refused start wrote into none
  // of them.
  for (int n = 1; n <= 16; ++n)
    EXPECT_EQ(test::ReadAll(others[n - 1]->FilePath()).count("\r\n"), 1) << "slot " << n << " was written to";
}

// A data folder where no file can be created (read-only; here its log names
// are taken by folders, which refuse even a superuser) is not a crowd of
// running copies: the user is told which folder, and the program runs on
// without its log.
TEST_F(ShellTest, ADataFolderThatCannotBeWrittenIsNamed) {
  // A folder under each of the sixteen log names blocks file creation there, in addition to
  // removing write permission from the data folder.
  for (int n = 1; n <= 16; ++n)
    ASSERT_TRUE(QDir().mkpath(t_.env.dataFolder() + QStringLiteral("debug%1.log").arg(n)));
  QFile::setPermissions(t_.env.dataFolder(), QFile::ReadOwner | QFile::ExeOwner);
  t_.ui.ExpectBox(QStringLiteral("Data folder cannot be written"),
                  QStringLiteral("The data folder \"") + t_.env.dataFolder() + QStringLiteral("\" cannot be written."),
                  MbAnswer::Ok);
  // Start-up still succeeds: only the log is given up, and slot 1 is reported although no log file
  // is open.
  EXPECT_TRUE(StartUp(P()));
  t_.ui.VerifyAllAnswered();
  EXPECT_FALSE(P().log.IsOpen());
  EXPECT_EQ(P().log.InstanceSlot(), 1);
  // Gives the owner write permission back after the checks.
  QFile::setPermissions(t_.env.dataFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Without movablesectiontypes.ini start-up fails after naming the missing file with its full path.
TEST_F(ShellTest, AMissingSectionTypeTableEndsTheProgram) {
  QFile::remove(t_.env.programFolder() + QStringLiteral("movablesectiontypes.ini"));
  t_.ui.ExpectBox(QStringLiteral("Error loading initialization files"),
                  QStringLiteral("File \"") + t_.env.programFolder() + QStringLiteral("movablesectiontypes.ini\" not found!"),
                  MbAnswer::Ok);
  EXPECT_FALSE(StartUp(P()));
}

TEST_F(ShellTest, ActionListsFollowProductModeAndCatalogue) {
  // Each PRODUCT ID line pairs with the NEW FIRMWARE DISPLAY VERSION that follows it; type 16 gets
  // an upgrade entry and type 4 gets none, because "(Unknown)" offers no upgrade.
  WriteFirmwareConfig("FILE VERSION=3\nPROGRAM DISPLAY VERSION=1\nPRODUCT ID=16\nNEW FIRMWARE DISPLAY VERSION=6.2\n"
                      "PRODUCT ID=4\nNEW FIRMWARE DISPLAY VERSION=(Unknown)\n");
  ASSERT_TRUE(StartUp(P()));
  const struct {
    int type;
    bool powerUser;
    bool oem;
    QStringList actions;
  } cases[] = {
      {16, false, false,
       {"Detect Firmware Version", "Upgrade to Firmware ver. 6.2", "Create Firmware Backup", "Upload Firmware Backup",
        "Configure Airspeed Colors", "Set Magnetic Inclination", "Configure Checklists/Data Panels",
        "Service History", "Configure Program Options"}},
      {16, false, true,
       {"Detect Firmware Version", "Upgrade to Firmware ver. 6.2", "Create Firmware Backup", "Upload Firmware Backup",
        "Configure Airspeed Colors", "Set Magnetic Inclination", "Configure Checklists/Data Panels",
        "Service History", "Configure Program Options"}},
      {1, false, true,
       {"Detect Firmware Version", "Create Firmware Backup", "OEM: Create Settings Backup",
        "Upload Firmware/Settings Backup", "Configure Checklists/Data Panels", "Retrieve Logged Data",
        "Plot Logged Data", "Service History", "Configure Program Options"}},
      {9, true, false,
       {"Upload Firmware/Settings Backup", "Detect Firmware Version", "Create Firmware Backup",
        "Create Settings Backup", "Service History", "Configure Program Options"}},
      {4, false, false,  // "(Unknown)" in any letter case offers no upgrade
       {"Detect Firmware Version", "Create Firmware Backup", "Upload Firmware Backup",
        "Configure Checklists/Data Panels", "Retrieve Logged Data", "Plot Logged Data", "Service History", "Configure Program Options"}},
  };
  // Mode and OEM settings are changed before SelectProduct because the list is built when a
  // product is selected; type 16 shows the same list with and without OEM.
  for (const auto& c : cases) {
    P().settings.powerUserMode = c.powerUser;
    P().settings.enableOem = c.oem;
    SelectProduct(P(), IndexOfType(c.type));
    EXPECT_EQ(P().currentProductType, c.type);
    QStringList texts;
    for (const ActionListEntry& e : P().mainWindow.actions) texts << e.text;
    EXPECT_EQ(texts, c.actions) << "type " << c.type;
    // Every selection chooses the first action and enables the list.
    EXPECT_EQ(P().mainWindow.actionIndex, 0);
    EXPECT_TRUE(P().mainWindow.actionsEnabled);
  }
  // Selecting index -1 clears the selection, disables the list and sets the action index to -1.
  SelectProduct(P(), -1);
  EXPECT_FALSE(P().mainWindow.actionsEnabled);
  EXPECT_EQ(P().mainWindow.actionIndex, -1);
}

TEST_F(ShellTest, GoLogsTheChoiceAndRunsTheEntrysAction) {
  WriteFirmwareConfig("FILE VERSION=3\nPROGRAM DISPLAY VERSION=1\nPRODUCT ID=16\nNEW FIRMWARE DISPLAY VERSION=6.2\n");
  ASSERT_TRUE(StartUp(P()));
  SelectProduct(P(), IndexOfType(16));
  // Dispatch gives Action::None while the main window is hidden, so the window is marked visible
  // before the real checks.
  EXPECT_EQ(Dispatch(P(), P().mainWindow.actions.first()), Action::None) << "window still hidden";
  P().mainWindow.visible = true;
  // Every text an action list shows, with the action it stands for.
  const std::map<QString, Action> expected = {
      {QStringLiteral("Detect Firmware Version"), Action::DetectFirmwareVersion},
      {QStringLiteral("Upgrade to Firmware ver. 6.2"), Action::UpgradeFirmware},
      {QStringLiteral("Create Firmware Backup"), Action::CreateFirmwareBackup},
      {QStringLiteral("Create Settings Backup"), Action::SettingsBackupWizard},
      {QStringLiteral("OEM: Create Settings Backup"), Action::SettingsBackupWizard},
      {QStringLiteral("Upload Firmware Backup"), Action::UploadBackup},
      {QStringLiteral("Upload Firmware/Settings Backup"), Action::UploadBackup},
      {QStringLiteral("Configure Airspeed Colors"), Action::ConfigureAirspeedColors},
      {QStringLiteral("Set Magnetic Inclination"), Action::SetMagneticInclination},
      {QStringLiteral("Configure Checklists/Data Panels"), Action::ConfigureChecklists},
      {QStringLiteral("Retrieve Logged Data"), Action::RetrieveLoggedData},
      {QStringLiteral("Plot Logged Data"), Action::PlotLoggedData},
      {QStringLiteral("Service History"), Action::ServiceHistory},
      {QStringLiteral("Configure Program Options"), Action::ConfigureProgramOptions}};
  std::set<QString> seen;
  // Types 16 and 1 are tried with every power-user and OEM setting, eight lists in all; the size
  // check at the end shows that these eight lists together offer each of the fourteen texts.
  for (const int type : {16, 1})
    for (const bool powerUser : {false, true})
      for (const bool oem : {false, true}) {
        P().settings.powerUserMode = powerUser;
        P().settings.enableOem = oem;
        SelectProduct(P(), IndexOfType(type));
        for (const ActionListEntry& e : P().mainWindow.actions) {
          ASSERT_TRUE(expected.count(e.text)) << e.text.toStdString();
          EXPECT_EQ(Dispatch(P(), e), expected.at(e.text)) << e.text.toStdString();
          seen.insert(e.text);
        }
      }
  EXPECT_EQ(seen.size(), expected.size()) << "every text is offered somewhere";
  // Each dispatch logs the entry text with the product name.
  EXPECT_TRUE(Log().contains("\tUser chose \"Detect Firmware Version\" for product \"EFIS-R4\"\r\n"));
  EXPECT_TRUE(Log().contains("\tUser chose \"Upgrade to Firmware ver. 6.2\" for product \"EFIS-R4\"\r\n"));
}

TEST_F(ShellTest, BatteryWarnings) {
  // 300 seconds on battery raises the ordinary warning at start-up.
  t_.system.batterySeconds = 300;
  t_.ui.ExpectBox(QStringLiteral("Laptop Battery Warning"),
                  QStringLiteral("Warning: It appears that you are using a laptop which is running on battery power.\r\n"
                                 "If your battery runs out during a firmware update"),
                  MbAnswer::Ok);
  ASSERT_TRUE(StartUp(P()));
  t_.ui.ExpectBox(QStringLiteral("LAPTOP BATTERY IS DANGEROUSLY LOW"),
                  QStringLiteral("WARNING: You only have 5 MINUTES of laptop battery life remaining!"), MbAnswer::No);
  // With 5 minutes left and 10 asked for, the "dangerously low" box is shown, and answering No
  // refuses.
  EXPECT_FALSE(CheckLaptopBattery(P(), 10));
  t_.ui.ExpectBox(QStringLiteral("Laptop Battery Warning"), QStringLiteral("Are you sure you want to proceed"),
                  MbAnswer::Yes);
  // With 4 asked for, the 5 minutes suffice, so only the ordinary question is put, and answering
  // Yes allows.
  EXPECT_TRUE(CheckLaptopBattery(P(), 4));
  t_.system.batterySeconds = 150;
  t_.ui.ExpectBox(QStringLiteral("LAPTOP BATTERY IS DANGEROUSLY LOW"), QStringLiteral("only have 3 MINUTES"),
                  MbAnswer::Yes);
  EXPECT_TRUE(CheckLaptopBattery(P(), 10));
  // 150 seconds appear as 3 minutes in the box but as 2.5 in the log.
  EXPECT_TRUE(Log().contains("\tBattery has 2.5 minutes remaining\r\n"));
}

TEST_F(ShellTest, ScreenSaverGuardSwitchesOnlyOnChangeAndNeverForTheOldExecutableName) {
  ASSERT_TRUE(StartUp(P()));
  // The first call, asking for the state already in place, makes no system call; later calls reach
  // the system only when the state changes, giving exactly "off" then "on".
  SetScreenSaverActive(P(), true);
  SetScreenSaverActive(P(), false);
  SetScreenSaverActive(P(), false);
  SetScreenSaverActive(P(), true);
  EXPECT_EQ(t_.system.screenSaverCalls, (QStringList{QStringLiteral("off"), QStringLiteral("on")}));
  t_.system.executableName = QStringLiteral("EFIS-R4 Support");
  // Under the executable name "EFIS-R4 Support" no call is made even though the state changes.
  SetScreenSaverActive(P(), false);
  EXPECT_EQ(t_.system.screenSaverCalls.size(), 2);
}

TEST_F(ShellTest, SettingsSurviveARestartButAMaximisedWindowIsNotMoved) {
  ASSERT_TRUE(StartUp(P()));
  SelectProduct(P(), IndexOfType(3));
  P().settings.enableOem = true;
  P().settings.commPortNumber = 12;
  // The expectation's message below calls this placement maximised; it is saved, but the next
  // start keeps its centred place.
  P().mainWindow.placement = {2, 1000, 2000};
  ASSERT_TRUE(QueryClose(P()));
  Unload(P());
  // The settings file always has test::kSettingsFileLines CRLF-terminated lines.
  EXPECT_EQ(test::ReadAll(SettingsFilePath(P())).count("\r\n"), test::kSettingsFileLines);

  // A second Program on the same interface, system and clock reads the settings the first one
  // wrote, including the selected product, which brings back an enabled action list.
  Program second(t_.ui, t_.system, t_.clock);
  ASSERT_TRUE(StartUp(second));
  EXPECT_TRUE(second.settings.enableOem);
  EXPECT_EQ(second.settings.commPortNumber, 12);
  EXPECT_EQ(second.mainWindow.productIndex, IndexOfType(3));
  EXPECT_EQ(second.currentProductType, 3);
  EXPECT_TRUE(second.mainWindow.actionsEnabled);
  EXPECT_NE(second.mainWindow.placement.top, 1000) << "a maximised window keeps the centred place";
}

// Two copies of the program open at once, each changing something else: the
// one that closes last keeps what the first one changed, and what both
// changed is the last one's.
TEST_F(ShellTest, TwoCopiesClosingKeepWhatEachChanged) {
  // Both copies have started, and so read the settings, before either one closes.
  ASSERT_TRUE(StartUp(P()));
  Program second(t_.ui, t_.system, t_.clock);
  ASSERT_TRUE(StartUp(second));
  P().settings.enableOem = true;
  P().settings.commPortNumber = 5;
  ASSERT_TRUE(QueryClose(P()));
  Unload(P());
  second.settings.showSplash = false;
  second.settings.commPortNumber = 12;
  SelectProduct(second, IndexOfType(3));
  ASSERT_TRUE(QueryClose(second));
  Unload(second);

  Program third(t_.ui, t_.system, t_.clock);
  ASSERT_TRUE(StartUp(third));
  EXPECT_TRUE(third.settings.enableOem) << "the first copy's change";
  EXPECT_FALSE(third.settings.showSplash) << "the second copy's change";
  // Both copies set commPortNumber, and the one that closed last wins, while each copy's unshared
  // change survives.
  EXPECT_EQ(third.settings.commPortNumber, 12) << "changed by both: the last one's";
  EXPECT_EQ(third.currentProductType, 3);
  EXPECT_EQ(test::ReadAll(SettingsFilePath(third)).count("\r\n"), test::kSettingsFileLines);
}

TEST_F(ShellTest, CloseIsRefusedWhileConnecting) {
  ASSERT_TRUE(StartUp(P()));
  // While a connection is in progress, QueryClose shows the wait box, refuses, and writes no
  // settings file.
  P().mainWindow.connecting = true;
  t_.ui.ExpectBox(QStringLiteral("Connecting"), QStringLiteral("Connecting. Please Wait."), MbAnswer::Ok);
  EXPECT_FALSE(QueryClose(P()));
  EXPECT_FALSE(QFile::exists(SettingsFilePath(P())));
}

TEST_F(ShellTest, HelpOpensTheShippedPages) {
  ASSERT_TRUE(StartUp(P()));
  ShowHelp(P());
  ShowHelp(P(), QStringLiteral("InclinationBasics.htm"));
  // Without a page name the help opens help/index.html; with one, that page under help/; both must
  // exist in the program folder.
  EXPECT_EQ(t_.ui.HelpPages(), (QStringList{t_.env.programFolder() + QStringLiteral("help/index.html"),
                                            t_.env.programFolder() + QStringLiteral("help/InclinationBasics.htm")}));
  for (const QString& page : t_.ui.HelpPages()) EXPECT_TRUE(QFile::exists(page)) << page.toStdString();
}

TEST_F(ShellTest, OptionsSaveKeepsPowerUserBoxesOnlyForAPowerUser) {
  ASSERT_TRUE(StartUp(P()));
  // The boxes start from the current settings; the persist and developer boxes are kept only while
  // power-user mode is on.
  OptionBoxes boxes = OptionBoxesFrom(P().settings);
  boxes.enableOem = true;
  boxes.persist = boxes.dev = true;
  SaveOptions(P(), boxes);
  EXPECT_TRUE(P().settings.enableOem);
  EXPECT_FALSE(P().settings.powerUserPersist) << "offered to power users only";
  EXPECT_FALSE(P().settings.powerUserDev);
  // Saving the options also writes the settings file, with its full line count.
  EXPECT_EQ(test::ReadAll(SettingsFilePath(P())).count("\r\n"), test::kSettingsFileLines);

  P().settings.powerUserMode = true;
  SaveOptions(P(), boxes);
  EXPECT_TRUE(P().settings.powerUserPersist && P().settings.powerUserDev);

  // Answering Cancel to the warning declines the advanced options.
  t_.ui.ExpectBox(QStringLiteral("Warning"), QStringLiteral("It is not advisable to change advanced options"),
                  MbAnswer::Cancel);
  EXPECT_FALSE(ConfirmAdvancedOptions(P()));
}

}  // namespace
}  // namespace orvane
