/*
 * Runs the log decoders for the program and shows each LogProblem in a message box with its own
 * title, and decodes pasted log hex into a CSV file. ParseDatalogText puts the caller's version
 * and section on a fresh layout, parses the header, then writes the primary area's records.
 */
#include "datalog/ParseDatalog.h"

#include <optional>

#include "datalog/LogCsv.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// True when a problem was shown, so callers negate it to report success.
bool Shown(Program& program, const std::optional<LogProblem>& problem) {
  if (problem) SafeMsgBox(program, problem->text, Mb::Ok, problem->title);
  return problem.has_value();
}

}  // namespace

bool ReadLogHeader(Program& program, const QByteArray& headerHex, LogLayout& layout) {
  return !Shown(program, ParseLogHeader(headerHex, layout));
}

bool WriteAreaCsv(Program& program, LogLayout& layout, const QByteArray& areaHex, int wrapPosition,
                  const QString& path) {
  // Progress texts from unwrapping and writing go to the status line.
  const LogProgress status = [&program](const QString& text) { program.ui.SetCommStatus(text); };
  const QByteArray records = UnwrapLog(areaHex, wrapPosition, layout, status);
  return !Shown(program, WriteLogCsv(layout, records, path, {program.csvSeparator, program.system.DecimalSeparator()},
                                     status));
}

bool ConfirmOverwrite(Program& program, const QString& path) {
  if (ConfirmReplaceFile(program, path)) return true;
  SafeMsgBox(program, QStringLiteral("Operation Canceled"), Mb::Ok, QStringLiteral("Operation Canceled"));
  return false;
}

bool ParseDatalogText(Program& program, const QByteArray& hexText, int version, int sectionStart, int sectionBlocks,
                      const QString& path) {
  if (version < 0) {
    SafeMsgBox(program, QStringLiteral("Invalid Version"), Mb::Ok, QStringLiteral("Invalid Version"));
    return false;
  }
  LogLayout layout;
  layout.formatVersion = version;
  layout.sectionStart = sectionStart;
  layout.sectionBlocks = sectionBlocks;
  // Order matters: PrimaryLogRecords needs the areas the header parse sets, and short-circuiting
  // skips it when the header is bad.
  if (!ReadLogHeader(program, hexText, layout) || !WriteAreaCsv(program, layout, PrimaryLogRecords(hexText, layout), -1, path))
    return false;
  SafeMsgBox(program, QStringLiteral("Log file created: \r\n\r\n") + path, Mb::Ok, QStringLiteral("Log File Created"));
  return true;
}

}  // namespace orvane
