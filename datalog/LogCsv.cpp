/*
 * Turns a downloaded log area into a CSV file. UnwrapLog rotates the ring of fixed-size records so
 * the oldest comes first. When asked to find the oldest record, it also marks which record types
 * occur. WriteLogCsv then builds a CsvWriter from the layout's seen types. That writer gives one
 * column per value field and per bit of a bit field. It writes seven layout rows, then feeds each
 * record through Take. It emits a DataRow whenever the type id stops rising. DecodeField does the
 * per-cell decoding, and PrimaryLogRecords cuts the primary log out of a pasted section.
 */
#include "datalog/LogCsv.h"

#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <vector>

#include "link/HexText.h"

namespace orvane {

namespace {

// First byte of a slot that holds no record; the ring's end marker.
constexpr uint8_t kFreeSlot = 0xFF;
// The low six bits of a record's first byte are its type id; all six set also marks a free slot.
constexpr int kTypeBits = 0x3F;
constexpr int kStatusEvery = 100;
constexpr int kHexPerBlock = 128;

int TypeOf(uint8_t firstByte) { return firstByte & kTypeBits; }

void Report(const LogProgress& progress, const QString& status) {
  if (progress) progress(status);
}

QByteArray Quoted(const QString& text) {
  QByteArray out = "\"";
  out += text.toLatin1().replace('"', "\"\"");  // a quote inside a cell is doubled
  out += '"';
  return out;
}

QByteArray Hex(uint32_t value, int digits) { return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0'); }

// A number in plain decimals, never in exponent form, with the user's separator.
QByteArray Decimal(double value, char separator) {
  // Fixed notation of the largest double needs a little over 300 characters, so 400 holds any
  // finite value.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // Every value of a field fits the buffer; exponent form is only the fallback.
  QByteArray text = result.ec == std::errc() ? QByteArray(buffer, result.ptr - buffer) : QByteArray::number(value, 'g', 17);
  if (separator != '.') text.replace('.', separator);
  return text;
}

// "0x" and the byte of bit k, followed by "00" for every byte to its right.
QByteArray BitMaskText(int bit) { return "0x" + Hex(1u << (bit % 8), 2) + QByteArray("00").repeated(bit / 8); }

// One column of the file: a field, or one bit of a bit field.
struct Column {
  int type;
  int field;
  int bit;  // -1 for a value column
};

// Holds the last decoded value of every column across records. A value column keeps repeating its
// last value until a newer record of its type arrives. Raw hex is kept per type and emptied after
// each row.
class CsvWriter {
 public:
  CsvWriter(const LogLayout& layout, const CsvFormat& format)
      : layout_(layout), separator_(format.separator.toLatin1()), decimal_(format.decimal.toLatin1()) {
    for (int t = 0; t < layout_.types.size(); ++t) {
      const LogRecordType& type = layout_.types[t];
      if (!type.seen) continue;
      seenTypes_.push_back(t);
      for (int f = 0; f < type.fields.size(); ++f) {
        const LogField& field = type.fields[f];
        if (!field.isBitField) {
          columns_.push_back({t, f, -1});
          continue;
        }
        for (int k = 0; k < field.bitLabels.size(); ++k) columns_.push_back({t, f, k});
      }
    }
    // A column whose type has not come yet shows an empty quoted cell.
    held_.assign(columns_.size(), QByteArray("\"\""));
    raw_.assign(size_t(layout_.types.size()), QByteArray());
  }

  // The bit-label row ends without a line break because the raw-data column titles, one per seen
  // type, are appended to it.
  void Header(QByteArray& out) const {
    Row(out, "\"Byte # in record\"", [&](const Column& c) { return QByteArray::number(Field(c).offset); });
    Row(out, "\"# Bytes in record\"", [&](const Column& c) { return QByteArray::number(Field(c).size); });
    auto mask = [&](const Column& c) {
      const LogField& f = Field(c);
      return c.bit < 0 ? "\"0x" + Hex(f.maskHigh, 4) + Hex(f.maskLow, 4) + '"' : BitMaskText(c.bit);
    };
    Row(out, "\"Mask\"", mask);
    Row(out, "\"Divide by\"", [&](const Column& c) {
      // The scale is a power of two: scaleExponent 3 shows 8. Bit columns repeat their mask here.
      return c.bit < 0 ? Decimal(std::ldexp(1.0, Field(c).scaleExponent), decimal_) : mask(c);
    });
    Row(out, "\"Record Type\"", [&](const Column& c) { return Quoted(layout_.types[c.type].typeName); });
    Row(out, "\"Label\"", [&](const Column& c) { return Quoted(Field(c).name); });
    Row(out, "\"Bit Label\"", [&](const Column& c) {
      return c.bit < 0 ? QByteArray("\"(N/A)\"") : Quoted(Field(c).bitLabels[c.bit]);
    }, false);
    for (int t : seenTypes_) {
      out += separator_;
      out += Quoted(layout_.types[t].typeName + QStringLiteral(" raw data"));
    }
    out += "\r\n";
  }

  // Decodes a record into the held values of every type with its id.
  void Take(const uint8_t* record, int size, const QByteArray& hex) {
    const int id = TypeOf(record[0]);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      if (layout_.types[c.type].typeId != id) continue;
      held_[i] = DecodeField(Field(c), record, size, c.bit, QLatin1Char(decimal_)).toLatin1();
    }
    for (int t = 0; t < layout_.types.size(); ++t)
      if (layout_.types[t].typeId == id) raw_[size_t(t)] = hex;
  }

  // counter is the 1-based index of the record that closed the cycle.
  void DataRow(QByteArray& out, int counter) {
    out += QByteArray::number(counter);
    for (const QByteArray& value : held_) {
      out += separator_;
      out += value;
    }
    for (int t : seenTypes_) {
      out += separator_;
      QByteArray& raw = raw_[size_t(t)];
      // Only types that sent a record in this cycle get raw hex; the others stay blank for this
      // row.
      if (!raw.isEmpty()) out += "\"0x" + raw + '"';
      raw.clear();
    }
    out += "\r\n";
  }

 private:
  const LogField& Field(const Column& c) const { return layout_.types[c.type].fields[c.field]; }

  template <typename Cell>
  void Row(QByteArray& out, const char* first, Cell cell, bool endLine = true) const {
    out += first;
    for (const Column& c : columns_) {
      out += separator_;
      out += cell(c);
    }
    if (endLine) out += "\r\n";
  }

  const LogLayout& layout_;
  char separator_;
  char decimal_;
  std::vector<int> seenTypes_;
  std::vector<Column> columns_;
  std::vector<QByteArray> held_;
  std::vector<QByteArray> raw_;  // per type
};

}  // namespace

// Positions count hex digits from 1. For 4-byte records (8 digits) and w = 9, the second record
// comes first, then the first one. A trailing part-record is dropped. A given w outside 1..end+1
// falls back to 1, which leaves the order as it is.
QByteArray UnwrapLog(const QByteArray& areaHex, int wrapPosition, LogLayout& layout, const LogProgress& progress) {
  const qsizetype recordDigits = 2 * qsizetype(layout.recordSize);
  if (recordDigits <= 0) return areaHex;
  qsizetype w = wrapPosition;
  // Only this search resets and sets the seen flags; a given wrap position leaves them as they
  // are.
  if (w < 0) {
    for (LogRecordType& type : layout.types) type.seen = false;
    Report(progress, QStringLiteral("Processing Data Log . . . "));
    bool terminatorSeen = false;
    int count = 0;
    // pos + 1 < size makes sure two hex digits exist for the first byte.
    for (qsizetype pos = 0; pos + 1 < areaHex.size(); pos += recordDigits) {
      const int32_t first = HexToLong(areaHex.mid(pos, 2));
      if (first == kFreeSlot) {
        terminatorSeen = true;
      } else {
        for (LogRecordType& type : layout.types)
          if (type.typeId == TypeOf(uint8_t(first))) type.seen = true;
        // Only the first non-free record after any free slot counts as the oldest.
        if (terminatorSeen && w < 0) w = pos + 1;
      }
      if (++count % kStatusEvery == 0)
        Report(progress, QStringLiteral("Processing Data Log (") + QString::number(count) + QLatin1Char(')'));
    }
    // No record after a free slot: the area is already in order.
    if (w < 0) return areaHex;
  }
  // E.g. 26 digits of 4-byte records: 13 bytes, 1 byte too many, so end is 24.
  const qsizetype partial = (areaHex.size() / 2) % layout.recordSize;
  const qsizetype end = areaHex.size() - 2 * partial;
  if (w < 1 || w > end + 1) w = 1;
  return areaHex.mid(w - 1, end - (w - 1)) + areaHex.left(w - 1);
}

QString DecodeField(const LogField& field, const uint8_t* record, int recordSize, int bitIndex,
                    QChar decimalSeparator) {
  // Offset and size are clamped to the record, so a field reaching past it reads only the bytes
  // that exist.
  const int from = std::min(field.offset, recordSize);
  const int size = std::min(field.offset + field.size, recordSize) - from;
  const uint8_t* s = record + from;
  if (field.isBitField) {
    // Bit 0 is the low bit of the field's last byte. For a 2-byte field, bit 9 is bit 1 of byte 0.
    // A bit beyond the field reads as 0.
    const int byte = size - 1 - bitIndex / 8;  // bytes are dropped from the right end
    if (byte < 0) return QStringLiteral("0");
    return (s[byte] >> (bitIndex % 8)) & 1 ? QStringLiteral("1") : QStringLiteral("0");
  }
  // The last two bytes are the low half, the bytes before them the high half.
  uint64_t hi = 0;
  uint64_t lo = 0;
  for (int i = 0; i < size; ++i) {
    if (i < size - 2)
      hi = hi << 8 | s[i];
    else
      lo = lo << 8 | s[i];
  }
  // The high part is shifted by 16 bits to sit above the two low bytes.
  double u = double((hi & field.maskHigh) * 65536 + (lo & field.maskLow));
  const int range = field.maskShift + field.maskWidth;
  // For masks wider than two bits, a value above half of 2^(shift+width) is taken as negative.
  // With shift 0 and width 16, 65535 becomes -1.
  if (field.maskWidth > 2 && u > std::ldexp(1.0, range) / 2) u -= std::ldexp(1.0, range);
  // Dividing by 2^scaleExponent matches the header's "Divide by" row.
  return QString::fromLatin1(Decimal(std::ldexp(u, -field.scaleExponent), char(decimalSeparator.toLatin1())));
}

std::optional<LogProblem> WriteLogCsv(const LogLayout& layout, const QByteArray& recordsHex, const QString& path,
                                      const CsvFormat& format, const LogProgress& progress) {
  Report(progress, QStringLiteral("Writing to file . . . "));
  // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
  // partial file under the name.
  QSaveFile file(path);
  QByteArray out;
  if (file.open(QIODevice::WriteOnly)) {
    CsvWriter writer(layout, format);
    writer.Header(out);
    const QByteArray bytes = HexToBytes(recordsHex);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype r = layout.recordSize;
    // A trailing part-record is ignored.
    const qsizetype records = r > 0 ? bytes.size() / r : 0;
    for (qsizetype i = 0; i < records; ++i) {
      const uint8_t* record = data + i * r;
      const int k = int(i + 1);
      writer.Take(record, int(r), recordsHex.mid(2 * i * r, 2 * r));
      if (k % kStatusEvery == 0) Report(progress, QStringLiteral("Writing to file (") + QString::number(k) + QLatin1Char(')'));
      // The short-circuit keeps record[r] from being read past the last record.
      const bool last = i + 1 >= records || TypeOf(record[r]) == kTypeBits;  // the next slot is free
      // A row stands for one sample cycle: the types of a moment come in
      // increasing order, so a type id that does not rise starts the next one.
      // The last cycle is written too.
      if (last || TypeOf(record[0]) >= TypeOf(record[r])) writer.DataRow(out, k);
      if (last) break;
      // Output is flushed once it passes 1 MiB, so a long log is not held whole in memory.
      if (out.size() > (1 << 20)) {
        file.write(out);
        out.clear();
      }
    }
    file.write(out);
    if (file.commit()) return std::nullopt;
  }
  // Reached when the file could not be opened or the commit failed.
  return LogProblem{QStringLiteral("Error saving datalog: ") + file.errorString(), QString()};
}

QByteArray PrimaryLogRecords(const QByteArray& sectionHex, const LogLayout& layout) {
  // 128 hex digits per block. E.g. logStart 12 and sectionStart 10 give an offset of 256 digits.
  const qsizetype from = qsizetype(layout.logStart - layout.sectionStart) * kHexPerBlock;
  if (from < 0 || from >= sectionHex.size()) return {};
  // Length -1 makes mid() take everything to the end.
  const qsizetype length = layout.logLength > 0 ? qsizetype(layout.logLength) * kHexPerBlock : -1;
  return sectionHex.mid(from, length);
}

}  // namespace orvane
