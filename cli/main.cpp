// orvane-cli: the instrument actions without a window, for service benches
// and for testing whole flows from outside. Exit code 0 only on success.
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <optional>

#include "cli/TerminalUi.h"
#include "datalog/ParseDatalog.h"
#include "link/SafeMsgBox.h"
#include "operations/Actions.h"
#include "operations/FirmwareBackup.h"
#include "platform/QtSerial.h"
#include "platform/LinuxSystem.h"
#include "shell/Catalogue.h"
#include "shell/PowerUser.h"
#include "shell/Program.h"
#include "shell/Shell.h"
#include "transfer/VerifyPackage.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintUsage(FILE* to) {
  std::fputs(
      "Usage: orvane-cli COMMAND [ARGUMENTS]\n"
      "\n"
      "Commands:\n"
      "  crc HEX...     CRC-16 of the hex digits given (anything else is ignored)\n"
      "  verify-package FILE --product N\n"
      "                 checks a package file (.efs) for product type N; prints OK\n"
      "                 with the package's product, type, serial number and version,\n"
      "                 or the reason it was refused\n"
      "  parse-datalog HEXFILE OUT.csv [--version V --start S --blocks B]\n"
      "                 decodes a data log section saved as hex text into a CSV file\n"
      "                 (format version V, default 1; for versions above 3 the\n"
      "                 section's first block S and header blocks B, default 0)\n"
      "  detect --product TYPE|NAME [--port N] [--power-user] [--report]\n"
      "                 Detect Firmware Version on the instrument (and its bus\n"
      "                 devices); --report writes the datamap report instead of the\n"
      "                 version box; the search starts on port N (default: where an\n"
      "                 instrument was last found)\n"
      "  backup --product TYPE|NAME [--folder DIR] [--port N] [--power-user]\n"
      "                 Create Firmware Backup of the instrument and of every device\n"
      "                 on its bus, into DIR (asked for when not given); with\n"
      "                 --power-user a file name is asked for each device\n"
      "  datamap HEX... decodes a datamap pasted as hex into datamap_parsed.txt\n"
      "  --help         this text\n"
      "\n"
      "Questions are printed with their buttons and answered from standard input\n"
      "(yes, no, ok, cancel); at the end of input the safe answer (no, cancel) is taken.\n",
      to);
}

void Print(const QString& text) {
  QString terminal = text;
  terminal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  std::fputs(terminal.toLocal8Bit().constData(), stdout);
  std::fputc('\n', stdout);
}

// The positional arguments, --name value options and --flag switches of a command.
struct Arguments {
  QStringList positional;
  QMap<QString, QString> options;
  QStringList flags;
};

const QStringList kFlags = {QStringLiteral("power-user"), QStringLiteral("report")};

std::optional<Arguments> Split(const QStringList& args) {
  Arguments split;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (!args[i].startsWith(QLatin1String("--"))) {
      split.positional << args[i];
      continue;
    }
    if (kFlags.contains(args[i].mid(2))) {
      split.flags << args[i].mid(2);
      continue;
    }
    if (i + 1 >= args.size()) return std::nullopt;
    split.options.insert(args[i].mid(2), args[i + 1]);
    ++i;
  }
  return split;
}

// A whole-number option; fallback when absent, nothing when malformed.
std::optional<int> IntOption(const Arguments& a, const QString& name, int fallback) {
  if (!a.options.contains(name)) return fallback;
  bool ok = false;
  const int value = a.options.value(name).toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

using Command = int (*)(orvane::Program&, const Arguments&);

int Crc(orvane::Program& program, const Arguments& a) {
  const QByteArray hex = orvane::FilterHexInput(a.positional.join(QLatin1Char(' ')));
  orvane::SafeMsgBox(program, orvane::CrcToolText(hex), orvane::Mb::Ok, QString());
  return kExitOk;
}

int VerifyPackageCommand(orvane::Program& program, const Arguments& a) {
  const auto product = IntOption(a, QStringLiteral("product"), 0);
  if (a.positional.size() != 1 || !product || *product == 0) return kExitUsage;
  orvane::VerifyPackageRequest request;
  request.fileName = a.positional.first();
  request.expectedProductType = *product;
  const orvane::PackageCheck check = orvane::VerifyPackage(program, request);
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
  return kExitOk;
}

int ParseDatalogCommand(orvane::Program& program, const Arguments& a) {
  const auto version = IntOption(a, QStringLiteral("version"), 1);
  const auto start = IntOption(a, QStringLiteral("start"), 0);
  const auto blocks = IntOption(a, QStringLiteral("blocks"), 0);
  if (a.positional.size() != 2 || !version || !start || !blocks) return kExitUsage;
  QFile in(a.positional[0]);
  if (!in.open(QIODevice::ReadOnly)) {
    Print(QStringLiteral("Cannot read ") + a.positional[0] + QStringLiteral(": ") + in.errorString());
    return kExitFailed;
  }
  const QByteArray hex = orvane::FilterHexInput(QString::fromLatin1(in.readAll()));
  const QString out = a.positional[1];
  if (!orvane::ConfirmOverwrite(program, out)) return kExitFailed;
  // Start and block count only mean something from format version 4 on.
  const bool sectionGiven = *version > 3;
  return orvane::ParseDatalogText(program, hex, *version, sectionGiven ? *start : 0, sectionGiven ? *blocks : 0, out)
             ? kExitOk
             : kExitFailed;
}

// A product given as its type number or its name ("EFIS-R4", "efis-r4a").
std::optional<int> ProductOption(const Arguments& a) {
  const QString given = a.options.value(QStringLiteral("product"));
  bool numeric = false;
  const int type = given.toInt(&numeric);
  if (numeric) return type;
  for (int t = 1; t <= 26; ++t)
    if (orvane::ProductName(t).compare(given, Qt::CaseInsensitive) == 0) return t;
  return std::nullopt;
}

// Runs an instrument action on the product and port the options name.
int RunOnInstrument(orvane::Program& program, const Arguments& a, const std::function<bool()>& action) {
  const std::optional<int> type = ProductOption(a);
  const auto port = IntOption(a, QStringLiteral("port"), program.settings.commPortNumber);
  if (!type || !port || !a.positional.isEmpty()) return kExitUsage;
  program.settings.powerUserMode = a.flags.contains(QStringLiteral("power-user"));
  program.settings.commPortNumber = *port;
  const auto& products = program.mainWindow.products;
  int index = -1;
  for (int i = 0; i < products.size(); ++i)
    if (products[i].type == *type) index = i;
  if (index >= 0) orvane::SelectProduct(program, index);
  program.currentProductType = *type;
  orvane::RegisterUsbAdapters(program.dataFolder);
  orvane::QtSerial serial(program.dataFolder);
  program.port = &serial;
  const bool ok = action();
  program.port = nullptr;
  return ok ? kExitOk : kExitFailed;
}

int DetectCommand(orvane::Program& program, const Arguments& a) {
  program.settings.showDatamapReport = a.flags.contains(QStringLiteral("report"));
  return RunOnInstrument(program, a,
                         [&] { return orvane::RunInstrumentAction(program, orvane::Action::DetectFirmwareVersion); });
}

int BackupCommand(orvane::Program& program, const Arguments& a) {
  const QString folder = a.options.value(QStringLiteral("folder"));
  return RunOnInstrument(program, a, [&] { return orvane::CreateFirmwareBackup(program, folder); });
}

int DatamapCommand(orvane::Program& program, const Arguments& a) {
  const QString path =
      orvane::ParseDatamapToFile(program, orvane::FilterHexInput(a.positional.join(QLatin1Char(' '))));
  if (path.isEmpty()) return kExitFailed;
  Print(QStringLiteral("Datamap report written to ") + path);
  return kExitOk;
}

struct CommandEntry {
  const char* name;
  Command run;
};

const CommandEntry kCommands[] = {
    {"crc", Crc},
    {"verify-package", VerifyPackageCommand},
    {"parse-datalog", ParseDatalogCommand},
    {"detect", DetectCommand},
    {"backup", BackupCommand},
    {"datamap", DatamapCommand},
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvane-cli"));
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
    PrintUsage(stdout);
    return kExitOk;
  }
  const QString name = args.first();
  const CommandEntry* command = nullptr;
  for (const CommandEntry& entry : kCommands)
    if (name == QLatin1String(entry.name)) command = &entry;
  const std::optional<Arguments> arguments = Split(args.mid(1));
  if (!command || !arguments) {
    if (!command)
      std::fprintf(stderr, "orvane-cli: unknown command '%s'\n\n", name.toLocal8Bit().constData());
    PrintUsage(stderr);
    return kExitUsage;
  }

  orvane::TerminalUi ui;
  orvane::LinuxSystem system;
  orvane::SteadyClock clock;
  orvane::Program program(ui, system, clock);
  if (!orvane::StartUp(program)) return kExitFailed;
  program.beforeFatalEnd = [&program] {
    if (!program.transfer.partialBackup.isEmpty())
      Print(QStringLiteral("Partial backup left behind: ") + program.transfer.partialBackup);
  };
  const int result = command->run(program, *arguments);
  orvane::Unload(program);
  if (result == kExitUsage) PrintUsage(stderr);
  return result;
}
