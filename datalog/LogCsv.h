// Turning a downloaded log area into a comma-separated file: the ring put back
// in time order, every field of every record decoded, one row per sample.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "datalog/LogHeader.h"

namespace orvane {

class Program;

// Puts the records of a ring in time order. A negative wrapPosition asks for
// the oldest record to be found: the first record behind a free slot (0xFF).
// Marks the record types that occur in the area as seen. Positions count hex
// digits from 1, as the download reports them.
QByteArray UnwrapLog(Program& program, const QByteArray& areaHex, int wrapPosition, LogLayout& layout);

// The text of one cell: a bit field's bit (bitIndex) as "0" or "1", any other
// field's masked, sign-extended and scaled value, written with the given
// decimal separator.
QString DecodeField(const LogField& field, const uint8_t* record, int recordSize, int bitIndex,
                    QChar decimalSeparator);

// Writes the seven layout rows and one row per sample cycle. The file appears
// under its name only when complete. False after reporting an error.
bool WriteLogCsv(Program& program, LogLayout& layout, const QByteArray& recordsHex, const QString& path);

// The primary log's records within a pasted copy of the log section (hex text
// from the section's first block on): from the area's first block on, as long
// as the area is, or to the end when its length is unknown.
QByteArray PrimaryLogRecords(const QByteArray& sectionHex, const LogLayout& layout);

}  // namespace orvane
