/*
 * Starts the program, keeps its settings file, and builds the main window's action list. StartUp
 * finds the program and data folders, claims a log instance slot and loads the product and section
 * type lists. It then reads the settings file, which may select a product; selecting one rebuilds
 * the action list and reads that product's firmware config. Each save merges with what another
 * running copy wrote, using settingsBase, the content this copy produced at its last read or save.
 * QueryClose refuses while connecting or while the link thread is busy, and otherwise saves the
 * settings.
 */
#include "control/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <optional>

#include "config/ChecklistTransfer.h"
#include "history/ServiceHistory.h"
#include "link/LinkThread.h"
#include "operations/Battery.h"
#include "link/SafeMsgBox.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// The same name is used for the file in the data folder and for the fallback copy in the program
// folder.
const QString kSettingsBaseName = QStringLiteral("Orvane Support");
const QString kUpgradePrefix = QStringLiteral("Upgrade to Firmware ver. ");

// The firmware files and the product and firmware lists are read from here.
QString FirmwareFolder(const Program& program) { return program.programFolder + QStringLiteral("firmware/"); }

// Fills program.firmware for one product type; StartUp passes type 0 when no product has supplied
// a config.
void ReadFirmwareConfigFor(Program& program, int productType) {
  ReadFirmwareConfig(FirmwareFolder(program) + QStringLiteral("firmware_config.ini"), FirmwareFolder(program),
                     productType, program.firmware);
}

QString VersionText(const ExecutableVersion& v) {
  return QString::number(v.major) + QLatin1Char('.') + QString::number(v.minor) + QLatin1Char('.') +
         QString::number(v.revision);
}

}  // namespace

void GetPathVariables(Program& program) {
  const QString exeFolder = WithTrailingSlash(program.system.ExecutableFolder());
  // A build folder keeps the data beside the executables; an installation
  // keeps it in its shared data folder.
  program.programFolder = exeFolder;
  if (!QFileInfo(exeFolder + QStringLiteral("firmware")).isDir())
    program.programFolder = WithTrailingSlash(QDir::cleanPath(exeFolder + QStringLiteral(ORVANE_DATA_FROM_BIN)));
  const QString folder = DataFolderPath();
  // Made for the user alone: it holds the service history and the debug logs.
  const QString parent = QFileInfo(QDir::cleanPath(folder)).path();
  // An existing folder is used as is. Otherwise its parent is created, then the folder with
  // owner-only permissions; if either step fails, the program folder is used as the data folder.
  if (QFileInfo(folder).isDir() ||
      (QDir().mkpath(parent) &&
       QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)))
    program.dataFolder = folder;
  else
    program.dataFolder = program.programFolder;
  // The log and the site settings follow whichever data folder was chosen.
  program.log.SetFolder(program.dataFolder);
  program.site = ReadSiteSettings(program.dataFolder + QStringLiteral("site.ini"), program.programFolder,
                                  program.dataFolder);
}

void LoadProductList(Program& program) {
  program.Log(QStringLiteral("LoadProductList"));
  const QString error =
      LoadProductList(FirmwareFolder(program) + QStringLiteral("product_id_list.ini"), program.mainWindow.products);
  if (!error.isEmpty()) program.Log(QStringLiteral("LoadProductList: ") + error);
}

bool LocalLoadSectionTypeInfo(Program& program) {
  program.Log(QStringLiteral("LocalLoadSectionTypeInfo"));
  // Fills in the folders first when this is called before GetPathVariables.
  if (program.dataFolder.isEmpty()) GetPathVariables(program);
  QString result = program.sectionTypes.LoadNames(program.programFolder + QStringLiteral("sectiontypes.ini"));
  // The movable list is read only after the names load. The first failure's text is shown and
  // false is returned.
  if (result == kLoadSuccess)
    result = program.sectionTypes.LoadMovable(program.programFolder + QStringLiteral("movablesectiontypes.ini"));
  if (result == kLoadSuccess) return true;
  SafeMsgBox(program, result, Mb::Ok, QStringLiteral("Error loading initialization files"));
  return false;
}

bool StartUp(Program& program) {
  CheckLaptopBattery(program, 0);  // start-up never stops for the battery

  // Every setting starts at its default here; ReadSettingsFile later reads the file into these
  // same settings.
  program.settings = Settings{};
  program.screenSaverActive = true;
  // With a decimal comma, the CSV files use ';' between fields; otherwise they use ','.
  program.csvSeparator =
      program.system.DecimalSeparator() == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
  MainWindowState& window = program.mainWindow;
  window.gestureStep = 0;
  window.productIndex = -1;
  window.actionIndex = -1;
  window.actionsEnabled = false;
  program.currentProductType = kEfisR4ProductType;

  GetPathVariables(program);
  // GetPathVariables sets the log's folder, so the paths come before the instance slot is looked
  // for. With no free slot, start-up fails.
  if (!program.log.FindInstanceSlot()) {
    SafeMsgBox(program, QStringLiteral("Error: too many instances of this program are open!"), Mb::Ok, QString());
    return false;
  }
  program.log.FreeNextLogSlot();
  program.log.Open();
  // An unwritable data folder only brings a warning; start-up continues.
  if (!program.log.IsOpen())
    SafeMsgBox(program,
               QStringLiteral("The data folder \"") + program.dataFolder +
                   QStringLiteral("\" cannot be written.") + kNewLine + kNewLine +
                   QStringLiteral("The program runs without its debug log, and cannot keep its settings, upload "
                                  "plans or backups there. Please make the folder writable and start the program again."),
               Mb::Ok | Mb::IconError, QStringLiteral("Data folder cannot be written"));
  program.Log(QStringLiteral("Program folder: ") + program.programFolder);
  SendWaitingRecords(HistoryPlaceOf(program));

  LoadProductList(program);
  // Product list errors are only logged, but missing section type files end start-up.
  if (!LocalLoadSectionTypeInfo(program)) return false;
  // This default is set before the settings file is read into the same settings.
  program.settings.magneticInclination = 65.579;
  program.transfer.checklistConversion = &ChecklistAreaConversion();

  const QSize screen = program.system.ScreenSizeTwips();
  // Centres the window on the screen in twips, before the settings file may move it.
  window.placement = {0, screen.height() / 2 - kMainWindowHeightTwips / 2,
                      screen.width() / 2 - kMainWindowWidthTwips / 2};

  ReadSettingsFile(program);
  program.uploadOptions = ReadUploadOptions(UploadOptionsPath(program.dataFolder));
  // ReadSettingsFile may already have read a firmware config through SelectProduct. Type 0's
  // config is read only when no display version is known yet.
  if (program.firmware.programDisplayVersion.isEmpty()) ReadFirmwareConfigFor(program, 0);

  const QString exeVersion = VersionText(program.system.Version());
  // Without a display version, the caption shows the executable's major.minor.revision.
  window.caption = program.firmware.programDisplayVersion.isEmpty()
                       ? QStringLiteral(" Product Support v") + exeVersion
                       : QStringLiteral(" Product Support ") + program.firmware.programDisplayVersion;
  program.Log(QStringLiteral("Product Support Displayed Version: ") + program.firmware.programDisplayVersion);
  program.Log(QStringLiteral("Product Support Exe Version: v") + exeVersion);
  // 115200 baud, with RTS/CTS handshaking unless the noHandshaking setting is on.
  program.lineSettings = {115200, program.settings.noHandshaking ? Handshaking::None : Handshaking::RtsCts};
  window.baudIndex = 0;
  program.ui.MainWindowChanged();
  return true;
}

QString SettingsFilePath(const Program& program) {
  return program.dataFolder + kSettingsBaseName + QStringLiteral(".ini");
}

namespace {

// How long a save waits for another copy's save of the settings file.
constexpr int kSettingsLockMs = 2000;

// The settings file in the data folder, else the one shipped beside the
// program; nothing when neither can be read.
std::optional<SettingsReadResult> ReadSettingsInto(const Program& program, Settings& settings) {
  QString path = SettingsFilePath(program);
  // Falls back to the copy beside the program only when the data folder has none.
  if (!QFileInfo::exists(path)) path = program.programFolder + kSettingsBaseName + QStringLiteral(".ini");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return ReadSettingsFile(file.readAll(), settings, program.system.ScreenSizeTwips(), program.programFolder,
                          static_cast<int>(program.mainWindow.products.size()));
}

QByteArray SettingsContent(Program& program) {
  return WriteSettingsFile(program.settings, program.system.ScreenSizeTwips(), program.mainWindow.placement,
                           program.mainWindow.productIndex);
}

void WriteSettings(Program& program, const QByteArray& content) {
  QString error;
  if (!WriteFileAtomically(SettingsFilePath(program), content, &error))
    program.Log(QStringLiteral("Settings file not written: ") + error);
}

}  // namespace

void ReadSettingsFile(Program& program) {
  if (const std::optional<SettingsReadResult> read = ReadSettingsInto(program, program.settings)) {
    MainWindowState& window = program.mainWindow;
    const SettingsReadResult& result = *read;
    for (const QString& line : result.logLines) program.Log(line);
    // The stored position is used only when the file marks it usable and its state is 0. The
    // read's log lines go to the debug log first.
    if (result.windowUsable && result.window.state == 0) {
      window.placement.top = result.window.top;
      window.placement.left = result.window.left;
    }
    if (result.productIndexRead) SelectProduct(program, result.productIndex);
  }
  // What this copy starts from: its saves write what it changes from here.
  program.settingsBase = SettingsContent(program);
}

void SaveSettingsFile(Program& program) {
  const QByteArray mine = SettingsContent(program);
  const QString path = SettingsFilePath(program);
  // Another copy saving at the same moment waits; one that holds the lock
  // for long (it hangs) does not keep this copy from saving.
  QLockFile lock(path + QStringLiteral(".lock"));
  // Whether or not the lock is taken, the save goes ahead after at most kSettingsLockMs. The lock
  // is released when lock is destroyed at the end of the function.
  lock.tryLock(kSettingsLockMs);
  QFile file(path);
  const QByteArray onDisk = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  // A three-way merge: the base is what this copy last produced, mine is what it holds now, and
  // onDisk is the file, possibly changed by another copy.
  const QByteArray merged = MergeSettingsFile(program.settingsBase, mine, onDisk);
  if (merged != mine) program.Log(QStringLiteral("Settings file: keeping what another copy of the program changed"));
  WriteSettings(program, merged);
  // The base becomes this copy's own content, not the merged result.
  program.settingsBase = mine;
}

// Rewrites the file as it stands with only the port number replaced, so this copy's other unsaved
// changes are not written. The window placement comes from the file when usable, else from this
// copy; the product index comes from the file, else -1.
void SavePortNumber(Program& program) {
  Settings kept;
  WindowPlacement window = program.mainWindow.placement;
  int productIndex = -1;
  if (const std::optional<SettingsReadResult> read = ReadSettingsInto(program, kept)) {
    if (read->windowUsable) window = read->window;
    productIndex = read->productIndex;
  }
  kept.commPortNumber = program.settings.commPortNumber;
  WriteSettings(program, WriteSettingsFile(kept, program.system.ScreenSizeTwips(), window, productIndex));
}

void SelectProduct(Program& program, int index) {
  // The version lines belong to the instrument last found for the product
  // chosen before; under another product they would read as this one's.
  if (index != program.mainWindow.productIndex && !program.versionText.isEmpty()) {
    program.versionText.clear();
    program.ui.ShowVersionText(QString(), false);
  }
  program.mainWindow.productIndex = index;
  // Selecting a product always rebuilds the action list, even for the same index.
  ReloadActionCombo(program);
}

void ReloadActionCombo(Program& program) {
  MainWindowState& window = program.mainWindow;
  // An index outside the product list clears the selection and disables the actions.
  if (window.productIndex < 0 || window.productIndex >= window.products.size()) {
    window.productIndex = -1;
    window.actionIndex = -1;
    window.actionsEnabled = false;
    program.ui.MainWindowChanged();
    return;
  }
  const int type = window.products[window.productIndex].type;
  program.currentProductType = type;
  // The product's firmware config is read before the entries are built, since the upgrade entry's
  // text and presence come from it.
  ReadFirmwareConfigFor(program, type);
  QVector<ActionListEntry>& actions = window.actions;
  actions.clear();
  const auto add = [&actions](const QString& text, Action action) { actions.push_back({text, action}); };
  const QString& newVersion = program.firmware.newFirmwareDisplayVersion;
  // The upgrade entry is offered unless the new version reads "(UNKNOWN)", in any letter case.
  const bool offerUpgrade = newVersion.compare(QLatin1String("(UNKNOWN)"), Qt::CaseInsensitive) != 0;
  const QString upgrade = kUpgradePrefix + newVersion;
  // Power users always get the settings backup entries. Others get them only with the OEM option
  // on and a product that has OEM settings, and otherwise see a firmware-only upload entry.
  if (program.settings.powerUserMode) {
    add(QStringLiteral("Upload Firmware/Settings Backup"), Action::UploadBackup);
    add(QStringLiteral("Detect Firmware Version"), Action::DetectFirmwareVersion);
    if (offerUpgrade) add(upgrade, Action::UpgradeFirmware);
    add(QStringLiteral("Create Firmware Backup"), Action::CreateFirmwareBackup);
    add(QStringLiteral("Create Settings Backup"), Action::SettingsBackupWizard);
  } else {
    add(QStringLiteral("Detect Firmware Version"), Action::DetectFirmwareVersion);
    if (offerUpgrade) add(upgrade, Action::UpgradeFirmware);
    add(QStringLiteral("Create Firmware Backup"), Action::CreateFirmwareBackup);
    if (program.settings.enableOem && HasOemSettings(type)) {
      add(QStringLiteral("OEM: Create Settings Backup"), Action::SettingsBackupWizard);
      add(QStringLiteral("Upload Firmware/Settings Backup"), Action::UploadBackup);
    } else {
      add(QStringLiteral("Upload Firmware Backup"), Action::UploadBackup);
    }
  }
  // The airspeed colour and inclination editors are listed only for kEfisR4ProductType.
  if (type == kEfisR4ProductType) {
    add(QStringLiteral("Configure Airspeed Colors"), Action::ConfigureAirspeedColors);
    add(QStringLiteral("Set Magnetic Inclination"), Action::SetMagneticInclination);
  }
  if (HasChecklists(type)) add(QStringLiteral("Configure Checklists/Data Panels"), Action::ConfigureChecklists);
  if (HasDataLogs(type)) {
    add(QStringLiteral("Retrieve Logged Data"), Action::RetrieveLoggedData);
    add(QStringLiteral("Plot Logged Data"), Action::PlotLoggedData);
  }
  add(QStringLiteral("Service History"), Action::ServiceHistory);
  add(QStringLiteral("Configure Program Options"), Action::ConfigureProgramOptions);
  // The first entry is selected after each rebuild.
  window.actionIndex = 0;
  window.actionsEnabled = true;
  program.ui.MainWindowChanged();
}

Action Dispatch(Program& program, const ActionListEntry& chosen) {
  const MainWindowState& window = program.mainWindow;
  // Returns None while the main window is not visible. Otherwise it logs the choice with the
  // product's text, which is empty for an out-of-range index.
  if (!window.visible) return Action::None;
  const QString productText =
      window.productIndex >= 0 && window.productIndex < window.products.size() ? window.products[window.productIndex].text
                                                                             : QString();
  program.Log(QStringLiteral("User chose \"") + chosen.text + QStringLiteral("\" for product \"") + productText +
              QStringLiteral("\""));
  return chosen.action;
}

void ShowHelp(Program& program, const QString& topic) {
  // An empty topic opens the help index.
  program.ui.OpenHelp(program.programFolder + QStringLiteral("help/") +
                      (topic.isEmpty() ? QStringLiteral("index.html") : topic));
}

const QString kCloseRefused = QStringLiteral("Please wait for the action to end, then close the window.");
const QString kCloseRefusedWhy =
    QStringLiteral("The program cannot close while an action works with the instrument: stopping it half-way could "
                   "leave the instrument without working firmware or lose its data.") +
    kNewLine + kNewLine +
    QStringLiteral("Please wait for the action to end (a download can be stopped with Cancel in its progress "
                   "window), then close the window.");

bool QueryClose(Program& program) {
  if (program.mainWindow.connecting) {
    SafeMsgBox(program, QStringLiteral("Connecting. Please Wait."), Mb::Ok, QStringLiteral("Connecting"));
    return false;
  }
  // Closing waits for the link thread to end; while an action runs, the link
  // thread may itself be waiting for an answer from the window.
  if (program.link.thread && program.link.thread->Busy()) {
    program.Log(QStringLiteral("Close refused: an action is running"));
    program.ui.SetCommStatus(kCloseRefused);
    // The status line soon shows the job's progress again: the first time,
    // a box says why.
    if (!program.closeRefusedBoxShown) {
      program.closeRefusedBoxShown = true;
      MsgBoxKeepingPort(program, kCloseRefusedWhy, Mb::Ok | Mb::IconInformation, QStringLiteral("Please wait"));
    }
    return false;
  }
  // An allowed close saves the settings, merged with any other copy's changes.
  SaveSettingsFile(program);
  return true;
}

void Unload(Program& program) {
  program.Log(QStringLiteral("Unloading Forms"));
  program.Log(QStringLiteral("Closing Log File"));
  // Closes the debug log; nothing else is saved here.
  program.log.Close();
}

}  // namespace orvane
