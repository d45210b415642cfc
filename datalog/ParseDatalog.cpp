#include "datalog/ParseDatalog.h"


#include "datalog/LogCsv.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"

namespace orvane {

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
  if (!ParseLogHeader(program, hexText, layout)) return false;
  const QByteArray records = UnwrapLog(program, PrimaryLogRecords(hexText, layout), -1, layout);
  if (!WriteLogCsv(program, layout, records, path)) return false;
  SafeMsgBox(program, QStringLiteral("Log file created: \r\n\r\n") + path, Mb::Ok, QStringLiteral("Log File Created"));
  return true;
}

}  // namespace orvane
