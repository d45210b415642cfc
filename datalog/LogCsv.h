// Turning a downloaded log area into a comma-separated file: the ring put back
// in time order, every field of every record decoded, one row per sample.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "datalog/LogHeader.h"

namespace orvane {

// Where the decoders say how far they are: the text for the status line.
using LogProgress = std::function<void(const QString& status)>;

// Puts the records of a ring in time order. A negative wrapPosition asks for
// the oldest record to be found: the first record behind a free slot (0xFF).
// Marks the record types that occur in the area as seen. Positions count hex
// digits from 1, as the download reports them.
QByteArray UnwrapLog(const QByteArray& areaHex, int wrapPosition, LogLayout& layout, const LogProgress& progress = {});

// The text of one cell: a bit field's bit (bitIndex) as "0" or "1", any other
// field's masked, sign-extended and scaled value, written with the given
// decimal separator.
QString DecodeField(const LogField& field, const uint8_t* record, int recordSize, int bitIndex,
                    QChar decimalSeparator);

// How the file writes its cells: what separates them, and the decimal
// separator of its numbers.
struct CsvFormat {
  QChar separator = QLatin1Char(',');
  QChar decimal = QLatin1Char('.');
};

// Writes the seven layout rows and one row per sample cycle. The file appears
// under its name only when complete. The problem when it could not be written.
std::optional<LogProblem> WriteLogCsv(const LogLayout& layout, const QByteArray& recordsHex, const QString& path,
                                      const CsvFormat& format, const LogProgress& progress = {});

// The primary log's records within a pasted copy of the log section (hex text
// from the section's first block on): from the area's first block on, as long
// as the area is, or to the end when its length is unknown.
QByteArray PrimaryLogRecords(const QByteArray& sectionHex, const LogLayout& layout);

}  // namespace orvane
