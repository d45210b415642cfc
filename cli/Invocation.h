// What the orvane-cli commands share: a command's description, the command
// line as given with its value readers, the exit codes, printing, and the run
// of an instrument action on the product and port the options name.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>

#include "cli/TerminalUi.h"
#include "operations/Actions.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"

namespace orvane::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The text and a line end, flushed.
void Write(FILE* to, const QString& text);
void Print(const QString& text);
QString Quoted(const QString& text);

struct Invocation;

// One command: its name, what follows the name on its usage line, a line for
// the list of commands, the text of its own --help, its options and its work.
struct Command {
  const char* name;
  const char* usage;
  const char* summary;
  const char* description;
  void (*addOptions)(QCommandLineParser&);
  int (*run)(Invocation&);
};

// A command as given: its parsed command line and the program it runs in.
// The value readers print what is wrong, naming the option and the value,
// and give nothing back then; the caller returns kExitUsage.
struct Invocation {
  const Command& command;
  const QCommandLineParser& parser;
  orvane::Program& program;
  orvane::TerminalUi& terminal;

  int UsageError(const QString& text) const {
    const QString name = QString::fromLatin1(command.name);
    Write(stderr, QStringLiteral("orvane-cli ") + name + QStringLiteral(": ") + text + QStringLiteral("\nTry 'orvane-cli ") +
                      name + QStringLiteral(" --help'."));
    return kExitUsage;
  }

  // The arguments after the options, when there are as many as the command takes.
  std::optional<QStringList> Positional(qsizetype count) const {
    const QStringList given = parser.positionalArguments();
    if (given.size() == count) return given;
    if (given.size() > count) UsageError(QStringLiteral("unexpected argument ") + Quoted(given[count]));
    else UsageError(QStringLiteral("missing arguments: ") + QString::fromLatin1(command.usage));
    return std::nullopt;
  }

  // A whole number from minimum to maximum; fallback when the option is absent.
  std::optional<int> Number(const QString& option, int minimum, int maximum, int fallback) const {
    if (!parser.isSet(option)) return fallback;
    const QString given = parser.value(option);
    bool ok = false;
    const int value = given.toInt(&ok);
    if (ok && value >= minimum && value <= maximum) return value;
    const QString range = maximum == INT_MAX ? QStringLiteral("%1 or more").arg(minimum)
                                             : QStringLiteral("%1 to %2").arg(minimum).arg(maximum);
    UsageError(QStringLiteral("--") + option + QLatin1Char(' ') + Quoted(given) +
               (ok ? QStringLiteral(" is out of range: it must be ") : QStringLiteral(" is not a whole number ")) + range);
    return std::nullopt;
  }

  // The product the --product option names: as the product list shows it
  // ("EFIS-R4A / Autopilot"), by its product name ("efis-r4a") or by its type
  // number. Only products of the list: they are what the program offers.
  std::optional<int> Product() const {
    const auto& products = program.mainWindow.products;
    QStringList names;
    for (const orvane::ProductListEntry& entry : products)
      names << entry.text + QStringLiteral(" (") + QString::number(entry.type) + QLatin1Char(')');
    const QString list = QStringLiteral("; the products are: ") + names.join(QStringLiteral(", "));
    if (!parser.isSet(QStringLiteral("product"))) {
      UsageError(QStringLiteral("--product is required") + list);
      return std::nullopt;
    }
    const QString given = parser.value(QStringLiteral("product")).trimmed();
    for (const orvane::ProductListEntry& entry : products) {
      if (given == QString::number(entry.type) || given.compare(entry.text, Qt::CaseInsensitive) == 0 ||
          given.compare(orvane::ProductName(entry.type), Qt::CaseInsensitive) == 0)
        return entry.type;
    }
    UsageError(QStringLiteral("unknown product ") + Quoted(given) + list);
    return std::nullopt;
  }

  bool Flag(const QString& option) const { return parser.isSet(option); }
};

// Keeps the port where the last connection found an instrument in the
// settings file, as the window does, so that the next run starts there and
// finds an upload this one left unfinished (its state file is the port's).
void RememberInstrumentPort(orvane::Program& program);

void AddProductOption(QCommandLineParser& parser);
// --product, --port and --power-user.
void AddInstrumentOptions(QCommandLineParser& parser);

// Runs an instrument action on the product and port the options name; work
// is the action's flow, recorded in the service history as action (as its
// reading when the work only reads the instrument). Without --port the
// search starts where an instrument was last found.
int RunOnInstrument(Invocation& in, orvane::Action action, const std::function<bool()>& work, qsizetype positional = 0,
                    bool reading = false);

}  // namespace orvane::cli
