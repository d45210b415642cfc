// orvane-cli: the instrument actions without a window, for service benches
// and for testing whole flows from outside. Exit code 0 on success, 1 when
// the action failed or was given up, 2 when the command line is wrong.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#ifdef ORVANE_HAS_PLOT
#include <QApplication>

#include "plot/LogPlot.h"
#endif
#include "cli/HistoryCommand.h"
#include "cli/Invocation.h"
#include "cli/SettingsCommands.h"
#include "cli/TerminalUi.h"
#include "control/PowerUser.h"
#include "control/Shell.h"
#include "datalog/LogDownload.h"
#include "datalog/ParseDatalog.h"
#include "link/SafeMsgBox.h"
#include "operations/Actions.h"
#include "operations/DetectFirmwareVersion.h"
#include "operations/FirmwareBackup.h"
#include "operations/FirmwareUpload.h"
#include "platform/LinuxSystem.h"
#include "platform/PortMap.h"
#include "platform/QtSerial.h"
#include "platform/SerialPorts.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"
#include "transfer/VerifyPackage.h"

using namespace orvane::cli;

namespace {

// The one positional argument shared by crc and datamap; the third argument is the syntax the help
// shows, "HEX...", so the digits may be spread over several words.
void AddHexArguments(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("HEX"), QStringLiteral("Hex digits; anything else is ignored."),
                               QStringLiteral("HEX..."));
}

// Every positional word is joined with spaces before filtering, so "12 AB" and "12AB" give the
// same digits. The text goes through SafeMsgBox with an OK button only, so TerminalUi prints it as
// an information box and asks nothing. The exit code is 0 whatever was given, even no digits at
// all.
int Crc(Invocation& in) {
  const QByteArray hex = orvane::FilterHexInput(in.parser.positionalArguments().join(QLatin1Char(' ')));
  orvane::SafeMsgBox(in.program, orvane::CrcToolText(hex), orvane::Mb::Ok, QString());
  return kExitOk;
}

// --json: what a command found as one JSON document on standard output, for
// scripts; questions and messages then go to standard error.
const QString kJson = QStringLiteral("json");
// Only a command that calls this accepts --json. Given to any other command, the option fails that
// command's parse, so main's json flag stays false and questions stay on standard output.
void AddJsonOption(QCommandLineParser& parser) {
  parser.addOption({kJson, QStringLiteral("Print the result as JSON; questions and messages go to standard error.")});
}
// Callers pass only arrays and objects; anything else would print as an empty object. trimmed()
// drops the newline that toJson puts after the closing bracket.
void PrintJson(const QJsonValue& value) {
  Print(QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)
                                          : QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented))
            .trimmed());
}

void VerifyPackageOptions(QCommandLineParser& parser) {
  AddProductOption(parser);
  AddJsonOption(parser);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The package file (.efs)."));
}

// offline = true makes VerifyPackage skip the checks that need the instrument and list them in
// skippedChecks. In both the JSON and the text form the exit code is 1 exactly when check.error is
// set. Product, type, serial and version are reported only for a package that passed.
int VerifyPackageCommand(Invocation& in) {
  const auto files = in.Positional(1);
  if (!files) return kExitUsage;
  const auto product = in.Product();
  if (!product) return kExitUsage;
  orvane::VerifyPackageRequest request;
  request.fileName = files->first();
  request.expectedProductType = *product;
  request.offline = true;
  const orvane::PackageCheck check = orvane::VerifyPackage(in.program, request);
  if (in.Flag(kJson)) {
    QJsonObject result{{QStringLiteral("ok"), !check.error}};
    if (check.error) {
      result[QStringLiteral("error")] = check.errorText;
    } else {
      result[QStringLiteral("productType")] = check.productId;
      result[QStringLiteral("product")] = orvane::ProductName(check.productId);
      result[QStringLiteral("type")] = check.typeLine;
      result[QStringLiteral("serial")] = static_cast<qint64>(check.serialNumber);
      // A package without a version record gets JSON null here, and "(none)" in the text form
      // below.
      result[QStringLiteral("version")] =
          check.versionRecordSeen ? QJsonValue(orvane::FormatVersion(check.packageVersion)) : QJsonValue();
    }
    PrintJson(result);
    return check.error ? kExitFailed : kExitOk;
  }
  if (check.error) {
    Print(check.errorText);
    return kExitFailed;
  }
  Print(QStringLiteral("OK"));
  Print(QStringLiteral("Product: ") + QString::number(check.productId) + QStringLiteral(" (") +
        orvane::ProductName(check.productId) + QLatin1Char(')'));
  Print(QStringLiteral("Type: ") + (check.typeLine.isEmpty() ? QStringLiteral("(none)") : check.typeLine));
  Print(QStringLiteral("Serial: ") + QString::number(check.serialNumber));
  Print(QStringLiteral("Version: ") +
        (check.versionRecordSeen ? orvane::FormatVersion(check.packageVersion) : QStringLiteral("(none)")));
  // The skipped checks are listed after OK so a bench operator sees what the upload will still
  // refuse.
  Print(QStringLiteral("Not checked, as they need the instrument (the upload checks them):"));
  for (const QString& skipped : check.skippedChecks) Print(QStringLiteral("  ") + skipped);
  return kExitOk;
}

// Start and block count only mean something from format version 4 on.
constexpr int kFirstSectionedLogVersion = 4;

// --version, --start and --blocks all take a number. Their defaults (1, 0, 0) are supplied when
// ParseDatalogCommand reads them, not here.
void ParseDatalogOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("version"), QStringLiteral("The data log format version (default 1)."),
                    QStringLiteral("V")});
  parser.addOption({QStringLiteral("start"),
                    QStringLiteral("From format version 4 on: the section's first block (default 0)."),
                    QStringLiteral("S")});
  parser.addOption({QStringLiteral("blocks"),
                    QStringLiteral("From format version 4 on: the section's header blocks (default 0)."),
                    QStringLiteral("B")});
  parser.addPositionalArgument(QStringLiteral("HEXFILE"), QStringLiteral("The data log section saved as hex text."));
  parser.addPositionalArgument(QStringLiteral("OUT.csv"), QStringLiteral("The CSV file to write."));
}

// The arguments run in order: positional count, the three numbers (0 to INT_MAX), the version
// rule, reading the hex file, the overwrite question, and only then decoding. Any usage fault
// exits 2 before a file is touched.
int ParseDatalogCommand(Invocation& in) {
  const auto files = in.Positional(2);
  if (!files) return kExitUsage;
  const auto version = in.Number(QStringLiteral("version"), 0, INT_MAX, 1);
  const auto start = in.Number(QStringLiteral("start"), 0, INT_MAX, 0);
  const auto blocks = in.Number(QStringLiteral("blocks"), 0, INT_MAX, 0);
  if (!version || !start || !blocks) return kExitUsage;
  // in.Flag is asked because the option may be set to its default value. For example, --version 3
  // --start 0 is still a usage error, while --version 4 --start 5 --blocks 2 passes.
  if (*version < kFirstSectionedLogVersion && (in.Flag(QStringLiteral("start")) || in.Flag(QStringLiteral("blocks"))))
    return in.UsageError(QStringLiteral("--start and --blocks are for format versions 4 and above, not --version ") +
                         QString::number(*version));
  QFile hexFile((*files)[0]);
  if (!hexFile.open(QIODevice::ReadOnly)) {
    Print(QStringLiteral("Cannot read ") + (*files)[0] + QStringLiteral(": ") + hexFile.errorString());
    return kExitFailed;
  }
  // The file is read as Latin-1 and filtered to hex digits, so line breaks, spaces and other text
  // in the saved section are dropped.
  const QByteArray hex = orvane::FilterHexInput(QString::fromLatin1(hexFile.readAll()));
  const QString out = (*files)[1];
  // A declined overwrite ends the command with 1 before anything is decoded or written.
  if (!orvane::ConfirmOverwrite(in.program, out)) return kExitFailed;
  return orvane::ParseDatalogText(in.program, hex, *version, *start, *blocks, out) ? kExitOk : kExitFailed;
}

void DetectOptions(QCommandLineParser& parser) {
  AddInstrumentOptions(parser);
  parser.addOption({QStringLiteral("report"), QStringLiteral("Write the datamap report instead of the version box.")});
  AddJsonOption(parser);
}

// The setting is stored before the run so that DetectFirmwareVersion writes the datamap report
// instead of the version box.
int DetectCommand(Invocation& in) {
  in.program.settings.showDatamapReport = in.Flag(QStringLiteral("report"));
  const int result = RunOnInstrument(in, orvane::Action::DetectFirmwareVersion,
                                     [&] { return orvane::DetectFirmwareVersion(in.program); });
  // A usage error prints no JSON. A failed detection still prints the document, with ok false and
  // the devices reached so far.
  if (result == kExitUsage || !in.Flag(kJson)) return result;
  // What the action reached: the instrument, then the devices on its bus.
  QJsonArray devices;
  // Reads the devices from the last trail record, which the run above has just filled.
  for (const orvane::TrailDevice& device : in.program.trail.Last().devices)
    devices.append(QJsonObject{{QStringLiteral("product"), orvane::ProductName(device.productType)},
                               {QStringLiteral("productType"), device.productType},
                               {QStringLiteral("serial"), device.serial},
                               {QStringLiteral("hostSerial"), std::max(device.hostSerial, 0)},
                               {QStringLiteral("version"), device.versionBefore}});
  PrintJson(QJsonObject{{QStringLiteral("ok"), result == kExitOk}, {QStringLiteral("devices"), devices}});
  return result;
}

void BackupOptions(QCommandLineParser& parser) {
  AddInstrumentOptions(parser);
  parser.addOption({QStringLiteral("folder"),
                    QStringLiteral("The folder for the backups (asked for when not given; not with --power-user, "
                                   "which asks for a file per device)."),
                    QStringLiteral("DIR")});
}

// The --folder option as a whole path: empty when not given, nothing when it
// names no folder one can write in (said).
std::optional<QString> FolderOption(Invocation& in) {
  // Not given yields an empty string, not nothing, so the caller goes on and passes the empty
  // folder to the action.
  if (!in.Flag(QStringLiteral("folder"))) return QString();
  // Found out now rather than after connecting to the instrument.
  if (in.Flag(QStringLiteral("power-user"))) {
    in.UsageError(QStringLiteral("--folder is not used with --power-user: a power user names each file"));
    return std::nullopt;
  }
  // The folder must exist, be a folder and be writable. Any FolderProblem text becomes a usage
  // error naming the value as typed.
  const QString given = in.parser.value(QStringLiteral("folder"));
  const QString wrong = orvane::FolderProblem(given);
  if (!wrong.isEmpty()) {
    in.UsageError(QStringLiteral("--folder ") + Quoted(given) + QStringLiteral(": ") + wrong);
    return std::nullopt;
  }
  // The backup information and the names printed at the end are whole paths.
  return QFileInfo(given).absoluteFilePath();
}

// The folder is checked before connecting, so a bad --folder exits 2 without touching the
// instrument.
int BackupCommand(Invocation& in) {
  const std::optional<QString> folder = FolderOption(in);
  if (!folder) return kExitUsage;
  QStringList written;
  const int result = RunOnInstrument(in, orvane::Action::CreateFirmwareBackup,
                                     [&] { return orvane::CreateFirmwareBackup(in.program, *folder, &written); });
  // The files are printed after the run whatever its result, so backups completed before a failure
  // or a stop are still listed.
  for (const QString& file : written) Print(QStringLiteral("Backup written: ") + file);
  return result;
}

void UploadOptions(QCommandLineParser& parser) {
  BackupOptions(parser);
  parser.addOption({QStringLiteral("package"),
                    QStringLiteral("The package (.efs) to upload; asked for when neither this nor --latest is given."),
                    QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("latest"),
                    QStringLiteral("Upgrade to the current firmware of each device's product (the upgrade entry).")});
  parser.addOption({QStringLiteral("verify"),
                    QStringLiteral("Read every written block back and compare it before the instrument leaves its "
                                   "loader; a block that differs is written once more.")});
  parser.addOption({QStringLiteral("dry-run"),
                    QStringLiteral("Print what the upload would change on each device and write nothing (no backup, "
                                   "no intermediate firmware); with --verify the time includes the read-back.")});
}

// --latest sets kLatestFirmware with autoUpgrade, and autoUpgrade alone picks the UpgradeFirmware
// action. --package must name an existing file and is made absolute. With neither option,
// uploadFileName stays empty.
int UploadCommand(Invocation& in) {
  orvane::UploadRequest request;
  if (in.Flag(QStringLiteral("latest"))) {
    // Checked before --package is looked at, so giving both is refused even when the package path
    // is wrong.
    if (in.Flag(QStringLiteral("package"))) return in.UsageError(QStringLiteral("--package and --latest exclude each other"));
    request.uploadFileName = orvane::kLatestFirmware;
    request.autoUpgrade = true;
  } else if (in.Flag(QStringLiteral("package"))) {
    const QFileInfo package(in.parser.value(QStringLiteral("package")));
    // A folder or a missing path is a usage error (2), found before any connection.
    if (!package.isFile())
      return in.UsageError(QStringLiteral("--package ") + Quoted(package.filePath()) + QStringLiteral(": no such file"));
    request.uploadFileName = package.absoluteFilePath();
  }
  // Folder faults come after the package checks, so a command line wrong in both places reports
  // the package first.
  const std::optional<QString> folder = FolderOption(in);
  if (!folder) return kExitUsage;
  request.backupFolder = *folder;
  request.verifyAfterWrite = in.Flag(QStringLiteral("verify"));
  request.dryRun = in.Flag(QStringLiteral("dry-run"));
  const orvane::Action action = request.autoUpgrade ? orvane::Action::UpgradeFirmware : orvane::Action::UploadBackup;
  return RunOnInstrument(in, action, [&] { return orvane::UploadNewFirmware(in.program, request); });
}
void DatalogOptions(QCommandLineParser& parser) {
  AddInstrumentOptions(parser);
  parser.addOption({QStringLiteral("file"),
                    QStringLiteral("The CSV file for the primary log (asked for when not given); the min/max and "
                                   "snapshot logs go beside it."),
                    QStringLiteral("PATH.csv")});
}

// An empty file name is passed on when --file is missing. A given one is made absolute so the
// printed paths are whole.
int DatalogCommand(Invocation& in) {
  const QString file = in.Flag(QStringLiteral("file")) ? QFileInfo(in.parser.value(QStringLiteral("file"))).absoluteFilePath()
                                                       : QString();
  QStringList written;
  const int result = RunOnInstrument(in, orvane::Action::RetrieveLoggedData,
                                     [&] { return orvane::RetrieveLoggedData(in.program, file, &written); });
  // Files written are printed after the run whatever its result, like the backup list.
  for (const QString& path : written) Print(QStringLiteral("Datalog written: ") + path);
  return result;
}

#ifdef ORVANE_HAS_PLOT
constexpr int kPlotWidth = 1200;
constexpr int kPlotHeight = 700;

void PlotOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("columns"),
                    QStringLiteral("The columns to plot, by their labels, separated by commas; a bit column is "
                                   "LABEL/BIT LABEL."),
                    QStringLiteral("A,B")});
  parser.addOption({QStringLiteral("x"), QStringLiteral("The column along the bottom (default: the TIME column when the log has one whose "
                                                 "readings never go back, else the sample number)."),
                    QStringLiteral("COLUMN")});
  parser.addOption({QStringLiteral("out"), QStringLiteral("The image to write (PNG)."), QStringLiteral("FILE.png")});
  parser.addOption({QStringLiteral("width"), QStringLiteral("Image width in pixels (default 1200)."), QStringLiteral("W")});
  parser.addOption({QStringLiteral("height"), QStringLiteral("Image height in pixels (default 700)."), QStringLiteral("H")});
  parser.addPositionalArgument(QStringLiteral("FILE.csv"), QStringLiteral("A data log file written by this program."));
}

// Width and height must each lie in 1 to 10000, with defaults 1200 by 700; outside that range the
// exit code is 2.
int PlotCommand(Invocation& in) {
  const auto files = in.Positional(1);
  if (!files) return kExitUsage;
  constexpr int kLargestSide = 10000;
  const auto width = in.Number(QStringLiteral("width"), 1, kLargestSide, kPlotWidth);
  const auto height = in.Number(QStringLiteral("height"), 1, kLargestSide, kPlotHeight);
  if (!width || !height) return kExitUsage;
  // Empty parts are skipped, so a missing --columns and "--columns ,," both name no column and
  // give a usage error.
  const QStringList columns = in.parser.value(QStringLiteral("columns")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (columns.isEmpty()) return in.UsageError(QStringLiteral("--columns names no column"));
  const QString out = in.parser.value(QStringLiteral("out"));
  if (out.isEmpty()) return in.UsageError(QStringLiteral("--out is required"));
  QString error;
  // An empty -x value is passed through as given, with no check here. A render failure goes to
  // standard error with the CSV path and exits 1.
  if (!orvane::RenderLogPlot(files->first(), columns, in.parser.value(QStringLiteral("x")), out, {*width, *height},
                             &error)) {
    Write(stderr, QStringLiteral("orvane-cli plot: ") + files->first() + QStringLiteral(": ") + error);
    return kExitFailed;
  }
  Print(QStringLiteral("Plot written: ") + out);
  return kExitOk;
}
#endif

// The positional words are joined and filtered as for crc. An empty path back from
// ParseDatamapToFile means the parse failed; the exit code is then 1 and nothing more is printed
// here.
int DatamapCommand(Invocation& in) {
  const QString path = orvane::ParseDatamapToFile(
      in.program, orvane::FilterHexInput(in.parser.positionalArguments().join(QLatin1Char(' '))));
  if (path.isEmpty()) return kExitFailed;
  Print(QStringLiteral("Datamap report written to ") + path);
  return kExitOk;
}

void PortsOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("map"),
                    QStringLiteral("Give the device PATH the port number N (1 to 99), replacing what N stood for."),
                    QStringLiteral("N")});
  parser.addOption({QStringLiteral("never-search"),
                    QStringLiteral("Keep the search for an instrument off port N (a GPS, a board that resets when "
                                   "its port opens); --port N still uses it."),
                    QStringLiteral("N")});
  parser.addOption({QStringLiteral("search"), QStringLiteral("Let the search for an instrument use port N again."),
                    QStringLiteral("N")});
  parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("With --map: the device, e.g. /dev/ttyUSB0 or "
                                                                      "its /dev/serial/by-id name."));
  AddJsonOption(parser);
}

// There are three edits and one listing. --map is tested first, so with --map the other two
// options are not looked at. Each edit goes through PortMap::Edit with a lambda that changes the
// loaded map.
int PortsCommand(Invocation& in) {
  if (in.Flag(QStringLiteral("map"))) {
    // The port number must lie within PortMap's range. The default 0 is never used, because this
    // branch runs only when --map was given.
    const auto number = in.Number(QStringLiteral("map"), orvane::PortMap::kFirstPort, orvane::PortMap::kLastPort, 0);
    const auto path = in.Positional(1);
    if (!number || !path) return kExitUsage;
    const QString device = path->first();
    // A relative path is a command line fault (2). A missing or non-serial device is a failed
    // action (1), reported on standard error.
    if (!QDir::isAbsolutePath(device)) return in.UsageError(Quoted(device) + QStringLiteral(" is not an absolute path"));
    if (!QFileInfo::exists(device)) {
      Write(stderr, QStringLiteral("orvane-cli ports: ") + device + QStringLiteral(" does not exist"));
      return kExitFailed;
    }
    if (!orvane::IsSerialDevice(device)) {
      Write(stderr, QStringLiteral("orvane-cli ports: ") + device + QStringLiteral(" is not a serial device"));
      return kExitFailed;
    }
    QString error;
    // On failure the error text from Edit is shown and the port map is said to be unchanged.
    if (!orvane::PortMap::Edit(in.program.dataFolder, [&](orvane::PortMap& map) { map.Set(*number, device); }, error)) {
      Write(stderr, QStringLiteral("orvane-cli ports: the port map was not changed: ") + error);
      return kExitFailed;
    }
    Print(QStringLiteral("Comm %1 is now %2").arg(*number).arg(device));
    return kExitOk;
  }
  // --never-search is tried before --search, and the first one given is the only one applied.
  // Positional(0) refuses stray PATH arguments, which only --map takes.
  for (const bool never : {true, false}) {
    const QString option = never ? QStringLiteral("never-search") : QStringLiteral("search");
    if (!in.Flag(option)) continue;
    const auto number = in.Number(option, orvane::PortMap::kFirstPort, orvane::PortMap::kLastPort, 0);
    if (!number || !in.Positional(0)) return kExitUsage;
    QString error;
    if (!orvane::PortMap::Edit(in.program.dataFolder,
                               [&](orvane::PortMap& map) { map.SetNeverSearch(*number, never); }, error)) {
      Write(stderr, QStringLiteral("orvane-cli ports: the port map was not changed: ") + error);
      return kExitFailed;
    }
    Print(never ? QStringLiteral("Comm %1 is never searched").arg(*number)
                : QStringLiteral("Comm %1 is searched again").arg(*number));
    return kExitOk;
  }
  // Listing takes no positional arguments. The map is read rather than edited, and an unreadable
  // map exits 1.
  if (!in.Positional(0)) return kExitUsage;
  orvane::PortMap map;
  QString error;
  if (!map.Load(orvane::PortMap::FilePath(in.program.dataFolder), &error)) {
    Write(stderr, QStringLiteral("orvane-cli ports: cannot read the port map: ") + error);
    return kExitFailed;
  }
  const std::vector<orvane::SerialPortEntry> ports = orvane::ListSerialPorts(map);
  if (in.Flag(kJson)) {
    QJsonArray array;
    for (const orvane::SerialPortEntry& port : ports)
      array.append(QJsonObject{{QStringLiteral("number"), port.number},
                               {QStringLiteral("device"), port.devicePath},
                               {QStringLiteral("byId"), port.byIdName},
                               {QStringLiteral("adapter"), port.adapter},
                               {QStringLiteral("exists"), port.exists},
                               {QStringLiteral("mayOpen"), port.mayOpen},
                               {QStringLiteral("advice"), port.advice},
                               {QStringLiteral("heldBy"), port.heldBy},
                               {QStringLiteral("neverSearch"), port.neverSearch}});
    PrintJson(array);
    return kExitOk;
  }
  // With no port, the text form says so once; the JSON form prints an empty array instead.
  if (ports.empty()) Print(QStringLiteral("No serial port found."));
  for (const orvane::SerialPortEntry& port : ports)
    Print(orvane::DescribeSerialPort(port) +
          (port.number == 0 ? QStringLiteral("; give it a number with: orvane-cli ports --map N ") + port.devicePath
                            : QString()));
  return kExitOk;
}

// Each entry gives the name, usage, summary, long description, the function adding its options and
// the function running it. main picks the entry whose name matches exactly. PrintUsage lists the
// entries in this order, and plot exists only in builds with ORVANE_HAS_PLOT.
const Command kCommands[] = {
    {"crc", "HEX...", "CRC-16 of hex digits", "The CRC tool: the CRC-16 of the hex digits given.", AddHexArguments, Crc},
    {"verify-package", "FILE --product TYPE|NAME [--json]", "checks a firmware package file (.efs)",
     "Checks a package file (.efs) for a product; prints OK with the package's product, type, serial number and "
     "version, or the reason it was refused.",
     VerifyPackageOptions, VerifyPackageCommand},
    {"parse-datalog", "HEXFILE OUT.csv [--version V] [--start S --blocks B]",
     "decodes a data log saved as hex into CSV",
     "Decodes a data log section saved as hex text into a CSV file.", ParseDatalogOptions, ParseDatalogCommand},
    {"detect", "--product TYPE|NAME [--port N] [--power-user] [--report] [--json]",
     "Detect Firmware Version of an instrument and its bus devices",
     "Detect Firmware Version on the instrument and on every device on its bus.", DetectOptions, DetectCommand},
    {"backup", "--product TYPE|NAME [--port N] [--folder DIR | --power-user]",
     "Create Firmware Backup of an instrument and its bus devices",
     "Create Firmware Backup of the instrument and of every device on its bus; prints the files written. A backup "
     "grows as NAME.partial and takes its name only when complete.",
     BackupOptions, BackupCommand},
    {"upload",
     "--product TYPE|NAME [--package FILE | --latest] [--port N] [--folder DIR | --power-user] [--verify] "
     "[--dry-run]",
     "Upload a package (or the latest firmware) into an instrument and its bus devices",
     "Upload Firmware/Settings Backup (--package) or Upgrade to Firmware (--latest) on the instrument and the devices "
     "on its bus, with backups first if you want them; an interrupted upload is offered to be continued. Without "
     "--package or --latest the package is asked for. --dry-run prints what each device's upload would change "
     "instead; --verify reads every written block back.",
     UploadOptions, UploadCommand},
    {"settings-backup",
     "--product TYPE|NAME [--port N] --kind regular|locked|unlock|rma --file PATH [--serial N] [--lock MENU,...] "
     "[--company TEXT --contact TEXT] [--rma NUMBER]",
     "Create Settings Backup: a regular, locked, unlock or RMA settings file",
     "Create Settings Backup, as the settings backup wizard does: a regular settings backup, a locked one that also "
     "locks menus of the instrument, an unlock file, or (power users) an RMA settings backup after an upgrade to the "
     "latest base firmware. The password of a locked or unlock file is read from standard input (typed without echo "
     "on a terminal), never from the command line. A locked file without --lock would lock no menu: you are asked "
     "first. The file grows as NAME.partial and takes its name only when "
     "complete.",
     SettingsBackupOptions, SettingsBackupCommand},
    {"datalog", "--product TYPE|NAME [--file PATH.csv] [--port N]",
     "Retrieve Logged Data of an instrument into CSV files",
     "Retrieve Logged Data: downloads the instrument's data logs into CSV files (the primary log, and the min/max "
     "and snapshot logs when asked) and offers to clear the primary log; prints the files written. A file takes its "
     "name only when complete.",
     DatalogOptions, DatalogCommand},
    {"airspeed", "--product TYPE|NAME [--port N] [--set VSO,VS1,VFE,VNO,VNE --units kt|mph|kmh|ms]",
     "Configure Airspeed Colors: reads or sends an EFIS's five airspeed limits",
     "Configure Airspeed Colors: reads the five airspeed limits from which an EFIS colours its airspeed tape and "
     "prints them in every unit, or with --set sends these limits (Vso, Vs1, Vfe, Vno, Vne, in the unit --units "
     "names). EFIS firmware 2.9 and later sets the colours from its own menu and is left alone.",
     AirspeedOptions, AirspeedCommand},
    {"inclination", "--product TYPE|NAME [--port N] [--set DEGREES]",
     "Set Magnetic Inclination: reads or sends an EFIS's magnetic inclination",
     "Set Magnetic Inclination: reads the magnetic inclination an EFIS uses to calibrate its magnetometers, or with "
     "--set sends it. EFIS firmware 2.9 and later sets it from its own menu and is left alone.",
     InclinationOptions, InclinationCommand},
    {"checklists", "--product TYPE|NAME [--port N] (--get FILE.ckl | --send FILE.ckl)",
     "Configure Checklists/Data Panels: gets or sends an instrument's checklists",
     "Gets the instrument's checklists and data panels into a checklist file (.ckl, written whole or not at all), or "
     "sends those of a file (either version) to the instrument. An instrument whose manufacturer made its checklists "
     "read-only is refused; one whose firmware holds only five lists asks before it takes the first menu of a "
     "file with menus.",
     ChecklistsOptions, ChecklistsCommand},
#ifdef ORVANE_HAS_PLOT
    {"plot", "FILE.csv --columns A,B --out FILE.png [-x COLUMN]", "draws columns of a data log CSV file into an image",
     "Draws the chosen columns of a data log CSV file written by this program over its TIME column (or the samples, "
     "or the column -x names) into a PNG image, without a display; each column has an axis of its own in its colour. "
     "Long logs are thinned for drawing into a line through each stretch's lowest values and one through its "
     "highest.",
     PlotOptions, PlotCommand},
#endif
    {"history", "[--serial N] [--product TYPE|NAME] [--since DATE] [--json] | --logbook ID [--pdf FILE] | --fleet [--json]",
     "lists the service records of the instruments worked on here",
     "Lists the service history, newest first: every action that reached for an instrument, with the product, "
     "serial number, firmware before and after, package, files written and result. With --json one JSON array; "
     "with --logbook the logbook entry of one record (--pdf writes it as a printable page); with --fleet one line "
     "per instrument: the firmware it last reported, its last action and whether the catalogue offers newer firmware.",
     HistoryOptions, HistoryCommand},
    {"datamap", "HEX...", "decodes a datamap given as hex into datamap_parsed.txt",
     "The datamap parse tool: decodes a datamap given as hex into datamap_parsed.txt.", AddHexArguments,
     DatamapCommand},
    {"ports", "[--map N PATH | --never-search N | --search N] [--json]",
     "lists the serial ports by number; --map numbers a device",
     "Lists the serial ports the program can use, by the numbers 1 to 99 under which it knows them (the port "
     "map, CommPorts.ini in the data folder): the device, its stable name, the USB adapter, whether you may open "
     "it and what to do if not, which program has it open, and whether the search for an instrument passes it "
     "over. With --map, gives a device a number; with --never-search, keeps the search off a port (it is then "
     "used only when asked for with --port), and --search lets the search use it again.",
     PortsOptions, PortsCommand},
};

// Appended both to the general usage and to every command's --help, so each help page explains how
// questions are answered and the exit codes.
const char kAnswers[] =
    "Questions are printed with their buttons and answered from standard input\n"
    "(yes, no, ok, cancel, or a path); y and n answer yes and no, and at an\n"
    "[ok/cancel] question yes and y answer ok, no and n cancel. An empty line at\n"
    "a file name takes the name proposed. At the end of input a question gets the\n"
    "answer that ends the operation: no or cancel, and yes to a question whether\n"
    "to cancel or abort. A question that comes back after the end of input stops\n"
    "the command with exit code 1 and \"no answer on standard input\".\n"
    "\n"
    "Ctrl-C stops a backup, a data log download or an upload that has not begun\n"
    "writing after the block in hand (a partial backup is named); an upload that\n"
    "is writing goes on. Elsewhere, or pressed again, it ends the command at once\n"
    "(an upload cut off so is offered to continue at the next upload).\n"
    "\n"
    "Exit codes: 0 success, 1 the action failed or was given up, 2 wrong command\n"
    "line, 128 + the signal's number when stopped by a signal (130 for Ctrl-C).\n";

// Qt's own warnings are for the debug log, never for the terminal the user
// reads; the program whose log takes them, while there is one.
orvane::Program* qtMessageLog = nullptr;

// A fatal message goes to standard error, since Qt aborts after the handler returns and there may
// be no log to read. Other messages go to the program's log when one is set and are otherwise
// dropped.
void LogQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    Write(stderr, QStringLiteral("orvane-cli: ") + text);
    return;
  }
  if (qtMessageLog) qtMessageLog->Log(QStringLiteral("Qt: ") + text);
}

// A field width of -15 pads each name on the right, so the summaries line up in one column after
// names up to 15 characters long.
void PrintUsage(FILE* to) {
  QString text = QStringLiteral("Usage: orvane-cli COMMAND [OPTIONS] [ARGUMENTS]\n       orvane-cli --help | --version\n\nCommands:\n");
  for (const Command& command : kCommands)
    text += QStringLiteral("  %1 %2\n").arg(QString::fromLatin1(command.name), -15).arg(QString::fromLatin1(command.summary));
  text += QStringLiteral("\n'orvane-cli COMMAND --help' shows the options and arguments of a command.\n\n") +
          QString::fromLatin1(kAnswers);
  std::fputs(text.toLocal8Bit().constData(), to);
}

// The values the shell's completion offers for --product and --port, one a
// line: the products of the product list by name, or the numbered serial
// ports. Only the catalogue and the port map are read: no debug log slot is
// taken, so pressing Tab never turns over the logs of earlier runs.
int PrintCompletions(const QString& what) {
  // A Program is built but StartUp is never called, so only the path variables are read here.
  orvane::TerminalUi ui(stdin, stdout);
  orvane::LinuxSystem system;
  orvane::SteadyClock clock;
  orvane::Program program(ui, system, clock);
  orvane::GetPathVariables(program);
  QStringList words;
  if (what == QLatin1String("products")) {
    orvane::LoadProductList(program);
    for (const orvane::ProductListEntry& entry : program.mainWindow.products) words << orvane::ProductName(entry.type);
  } else if (what == QLatin1String("ports")) {
    orvane::PortMap map;
    // A port map that cannot be read ends the completion with exit 1 and prints no words.
    if (!map.Load(orvane::PortMap::FilePath(program.dataFolder), nullptr)) return kExitFailed;
    for (const orvane::SerialPortEntry& port : orvane::ListSerialPorts(map))
      if (port.number > 0) words << QString::number(port.number);
  } else {
    Write(stderr, QStringLiteral("orvane-cli: --complete takes products or ports, not ") + Quoted(what));
    return kExitUsage;
  }
  // Duplicates are removed because two entries of the product list may give the same name.
  words.removeDuplicates();
  for (const QString& word : words) Print(word);
  return kExitOk;
}

// Qt's help text under the command's own usage line.
QString CommandHelp(const Command& command, const QCommandLineParser& parser) {
  // Qt's help text starts with its own "Usage:" line. mid from the first newline keeps everything
  // after it: the description, the options and the arguments.
  const QString help = parser.helpText();
  return QStringLiteral("Usage: orvane-cli ") + QString::fromLatin1(command.name) + QLatin1Char(' ') +
         QString::fromLatin1(command.usage) + help.mid(help.indexOf(QLatin1Char('\n'))) + QLatin1Char('\n') +
         QString::fromLatin1(kAnswers);
}

}  // namespace

// The top parser takes only --help, --version, --complete and the command's name. A second parser,
// built from the command's table entry, then parses the rest. The Program and its terminal exist
// only once the command is known, and the exit code reflects a stop signal when the command did
// not succeed.
int main(int argc, char** argv) {
  qInstallMessageHandler(LogQtMessage);
#ifdef ORVANE_HAS_PLOT
  // Drawing needs the widgets' application; it never needs a display.
  const bool drawing = argc > 1 && (QByteArrayView(argv[1]) == "plot" ||
                                    (QByteArrayView(argv[1]) == "history" &&
                                     std::any_of(argv + 2, argv + argc, [](const char* a) { return QByteArrayView(a) == "--pdf"; })));
  // Set before the application object exists, because the platform plugin is chosen when the
  // application is constructed.
  if (drawing) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<QCoreApplication> app =
      drawing ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  QCoreApplication::setApplicationName(QStringLiteral("orvane-cli"));
  // The same help option is added to the top parser and to the command's parser, so -h works both
  // before and after the command name.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help."));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Displays the version."));
  QCommandLineOption complete(QStringLiteral("complete"), QString(), QStringLiteral("products|ports"));
  complete.setFlags(QCommandLineOption::HiddenFromHelp);

  // The command's name, and everything after it left to the command's parser.
  QCommandLineParser top;
  top.addOption(help);
  top.addOption(version);
  top.addOption(complete);
  top.addPositionalArgument(QStringLiteral("COMMAND"), QString());
  // Everything after the first positional word, options included, stays in the positional list for
  // the command's parser. The top parser therefore rejects only options given before the command.
  top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  if (!top.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "orvane-cli: %s\n\n", top.errorText().toLocal8Bit().constData());
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (top.isSet(help)) {
    PrintUsage(stdout);
    return kExitOk;
  }
  if (top.isSet(version)) {
    Print(QStringLiteral("orvane-cli " ORVANE_VERSION));
    return kExitOk;
  }
  // Completion runs before any command is looked for and needs none.
  if (top.isSet(complete)) return PrintCompletions(top.value(complete));
  const QStringList args = top.positionalArguments();
  if (args.isEmpty()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const Command* command = nullptr;
  // There is no break; since names in kCommands differ, at most one entry matches.
  for (const Command& entry : kCommands)
    if (args.first() == QLatin1String(entry.name)) command = &entry;
  if (!command) {
    std::fprintf(stderr, "orvane-cli: unknown command '%s'\n\n", args.first().toLocal8Bit().constData());
    PrintUsage(stderr);
    return kExitUsage;
  }

  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(command->description));
  parser.addOption(help);
  command->addOptions(parser);
  // The program name goes first because QCommandLineParser treats the first element as the
  // application and parses only what follows.
  const bool parsed = parser.parse(QStringList{QCoreApplication::arguments().first()} + args.mid(1));
  // Help is honoured only when the parse succeeded. A parse error is reported below through the
  // invocation, once the terminal UI exists.
  if (parsed && parser.isSet(help)) {
    std::fputs(CommandHelp(*command, parser).toLocal8Bit().constData(), stdout);
    return kExitOk;
  }

  // With --json, standard output carries the JSON document alone.
  const bool json = parsed && parser.optionNames().contains(kJson);
  orvane::TerminalUi ui(stdin, json ? stderr : stdout);
  orvane::LinuxSystem system;
  orvane::SteadyClock clock;
  orvane::Program program(ui, system, clock);
  // Set for the program's lifetime. The scope guard is declared after the program, so it runs
  // first at the end of main and clears the pointer before the program is destroyed.
  qtMessageLog = &program;
  const auto unhook = qScopeGuard([] { qtMessageLog = nullptr; });
  Invocation invocation{*command, parser, program, ui};
  if (!parsed) return invocation.UsageError(parser.errorText());
  // Called when a question comes back after the end of input. It logs, releases the log and exits
  // with 1, skipping the rest of the command.
  ui.OnNoAnswer([&program] {
    program.Log(QStringLiteral("No answer on standard input"));
    program.log.Release();  // std::exit leaves the log unclosed
    std::fputs("orvane-cli: no answer on standard input\n", stderr);
    std::exit(kExitFailed);
  });
  if (!orvane::StartUp(program)) return kExitFailed;
  // Called on a fatal end. It stores the instrument port, names any partial backup file, flushes
  // every stdio stream and leaves at once with _Exit, which runs no destructors or exit handlers.
  program.fatalEnd = [&program] {
    RememberInstrumentPort(program);
    if (!program.transfer.partialBackup.isEmpty())
      Print(QStringLiteral("Partial backup left behind: ") + program.transfer.partialBackup);
    std::fflush(nullptr);
    std::_Exit(kExitFailed);
  };
  // Signals are caught only from here on. Before this point, Ctrl-C during start-up or parsing
  // keeps its default action.
  orvane::TerminalUi::CatchStopSignals();
  const int result = command->run(invocation);
  orvane::Unload(program);
  const int stopSignal = orvane::TerminalUi::StopSignal();
  // A failed command stopped by a signal exits 128 plus the signal's number; for example, SIGINT
  // (2) gives 130. A command that succeeded despite a signal still returns 0.
  return result != kExitOk && stopSignal != 0 ? 128 + stopSignal : result;
}
