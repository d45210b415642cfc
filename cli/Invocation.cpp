/*
 * Holds what every orvane-cli command shares: line output, the option sets, and RunOnInstrument.
 * RunOnInstrument turns the parsed options into program settings and selects the product. It
 * probes a port asked for by number, then runs the action through the program on a serial port
 * that lives on its own stack. Afterwards it saves the port that answered and reports a partial
 * backup or a moved search.
 */
#include "cli/Invocation.h"

#include <QFileInfo>

#include "control/Shell.h"
#include "platform/PortMap.h"
#include "platform/QtSerial.h"
#include "platform/SerialPorts.h"

namespace orvane::cli {

void Write(FILE* to, const QString& text) {
  QString terminal = text;
  // Text built with CRLF line ends would otherwise print an extra carriage return.
  terminal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Converted to the local 8-bit encoding that the console expects.
  std::fputs(terminal.toLocal8Bit().constData(), to);
  std::fputc('\n', to);
  // Flushing each line keeps stdout and stderr in order when both go to one terminal.
  std::fflush(to);
}

void Print(const QString& text) { Write(stdout, text); }

QString Quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

void AddProductOption(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("product"),
                    QStringLiteral("The product, as the product list shows it (\"EFIS-R4A / Autopilot\"), by its "
                                   "name (EFIS-R4A) or by its type number (1)."),
                    QStringLiteral("TYPE|NAME")});
}

void AddInstrumentOptions(QCommandLineParser& parser) {
  AddProductOption(parser);
  parser.addOption({QStringLiteral("port"),
                    QStringLiteral("The serial port number, 1 to 99, where the search for the instrument starts "
                                   "(default: where an instrument was last found)."),
                    QStringLiteral("N")});
  parser.addOption({QStringLiteral("power-user"), QStringLiteral("Ask the questions of power-user mode.")});
}

void RememberInstrumentPort(orvane::Program& program) {
  // Saves only when the loader answered, so a run that found no instrument leaves the saved port
  // as it was.
  if (program.link.loaderAnswered) orvane::SavePortNumber(program);
}

int RunOnInstrument(Invocation& in, orvane::Action action, const std::function<bool()>& work, qsizetype positional,
                    bool reading) {
  // The positional count is checked first, so a wrong argument count is reported before any option
  // error.
  if (!in.Positional(positional)) return kExitUsage;
  orvane::Program& program = in.program;
  const std::optional<int> type = in.Product();
  if (!type) return kExitUsage;
  // Without --port the saved port is used, which is where the search starts.
  const auto port = in.Number(QStringLiteral("port"), orvane::PortMap::kFirstPort, orvane::PortMap::kLastPort,
                              program.settings.commPortNumber);
  if (!port) return kExitUsage;
  // Set from the flag on every run, so a power-user setting saved earlier does not carry over.
  program.settings.powerUserMode = in.Flag(QStringLiteral("power-user"));
  program.settings.commPortNumber = *port;
  const auto& products = program.mainWindow.products;
  // Every entry of that type is selected in turn, so the last matching entry stays selected.
  for (int i = 0; i < products.size(); ++i)
    if (products[i].type == *type) orvane::SelectProduct(program, i);
  orvane::RegisterUsbAdapters(program.dataFolder);
  orvane::QtSerial serial(program.dataFolder);
  // A port asked for by number that another program holds is not passed over
  // for the next one: the instrument is on the port asked for.
  QString why;
  // The open is only a probe. The run stops only when --port was given and the port is held
  // elsewhere; any other open failure lets the search go on.
  if (in.Flag(QStringLiteral("port")) && !serial.Open(*port, why) && serial.Busy()) {
    Write(stderr, QStringLiteral("orvane-cli ") + QString::fromLatin1(in.command.name) + QStringLiteral(": ") + why);
    return kExitFailed;
  }
  // The probe's handle is closed before the port is handed to the action.
  serial.Close();
  // program.port points at a local object; it is set back to null before that object goes out of
  // scope.
  program.port = &serial;
  const bool ok = orvane::RunInstrumentAction(program, action, work, reading);
  program.port = nullptr;
  RememberInstrumentPort(program);
  const QString& partial = program.transfer.partialBackup;
  // With --json, standard output carries the JSON document alone.
  FILE* notes = in.parser.optionNames().contains(QStringLiteral("json")) ? stderr : stdout;
  if (!partial.isEmpty() && QFileInfo::exists(partial)) Write(notes, QStringLiteral("Partial backup left behind: ") + partial);
  // The search moves on from a port where nothing answers; a port asked for
  // by number is one the user expects to be used.
  if (in.Flag(QStringLiteral("port")) && program.settings.commPortNumber != *port)
    Write(notes, QStringLiteral("Nothing answered on port %1; the search ended on port %2.")
                     .arg(*port)
                     .arg(program.settings.commPortNumber));
  return ok ? kExitOk : kExitFailed;
}

}  // namespace orvane::cli
