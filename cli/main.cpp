// orvane-cli: the instrument actions without a window, for service benches
// and for testing whole flows from outside. Exit code 0 only on success.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "cli/TerminalUi.h"
#include "link/SafeMsgBox.h"
#include "platform/LinuxSystem.h"
#include "shell/PowerUser.h"
#include "shell/Program.h"
#include "shell/Shell.h"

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
      "  --help         this text\n"
      "\n"
      "Questions are printed with their buttons and answered from standard input\n"
      "(yes, no, ok, cancel); at the end of input the safe answer (no, cancel) is taken.\n",
      to);
}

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
  const QString command = args.first();
  if (command != QLatin1String("crc")) {
    std::fprintf(stderr, "orvane-cli: unknown command '%s'\n\n", command.toLocal8Bit().constData());
    PrintUsage(stderr);
    return kExitUsage;
  }

  orvane::TerminalUi ui;
  orvane::LinuxSystem system;
  orvane::SteadyClock clock;
  orvane::Program program(ui, system, clock);
  if (!orvane::StartUp(program)) return kExitFailed;

  int result = kExitOk;
  if (command == QLatin1String("crc")) {
    const QByteArray hex = orvane::FilterHexInput(args.mid(1).join(QLatin1Char(' ')));
    orvane::SafeMsgBox(program, orvane::CrcToolText(hex), orvane::Mb::Ok, QString());
  }
  orvane::Unload(program);
  return result;
}
