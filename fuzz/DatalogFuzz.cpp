// Data log headers and areas: the first two bytes give the format version and
// the section's block count, the rest is the log section as hex text (header,
// then areas). A header that decodes is followed by the unwrap and the CSV.
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "datalog/LogCsv.h"
#include "link/HexText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static QTemporaryDir dir;
  orvane::LogLayout layout;
  layout.formatVersion = data[0] % (orvane::kMaxLogFormatVersion + 1);
  layout.sectionBlocks = data[1] % 16;
  const QByteArray section = orvane::BytesToHex(QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)));
  if (orvane::ParseLogHeader(section, layout)) return 0;
  const QByteArray records = orvane::UnwrapLog(orvane::PrimaryLogRecords(section, layout), -1, layout);
  // The separators of a locale with a decimal comma.
  orvane::WriteLogCsv(layout, records, dir.filePath(QStringLiteral("fuzz_datalog.csv")),
                      {QLatin1Char(';'), QLatin1Char(',')});
  return 0;
}
