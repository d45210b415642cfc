/*
 * Decodes a data log header, held as hex text with two digits per byte, into a LogLayout.
 * ParseLogHeader sets default areas from the caller's version and section. Through one
 * HeaderCursor it then reads, in order, the area table (version 4 on), the record types and fields
 * from byte 322, and the labels of bit fields. The first read that runs past the hex or meets a
 * bad digit ends parsing with the corrupt-header problem.
 */
#include "datalog/LogHeader.h"

#include <algorithm>
#include <optional>

#include "link/HexText.h"

namespace orvane {

namespace {

constexpr int kOldHeaderBlocks = 64;  // format versions below 4
// A 2-byte entry count, then 10-byte entries: id, 2 skipped bytes, start, length, 2 skipped bytes.
constexpr int kAreaTableBytes = 322;
constexpr int kAreaEntryBytes = 10;
constexpr int kMaxAreaEntries = (kAreaTableBytes - 2) / kAreaEntryBytes;
constexpr int kPrimaryAreaId = 430;
constexpr int kSnapshotAreaId = 431;
constexpr int kMinMaxAreaId = 432;
constexpr int kTypeNameBytes = 4;
constexpr int kFieldNameBytes = 12;

// Reads big-endian numbers and texts off the header's hex; nothing once the
// header has ended or a digit is unreadable.
class HeaderCursor {
 public:
  // Holds a reference, so the hex must outlive the cursor; pos_ counts hex digits, not bytes.
  explicit HeaderCursor(const QByteArray& hex) : hex_(hex) {}

  std::optional<uint32_t> Unsigned(int bytes) {
    // pos_ moves only when every digit was read. E.g. "01AE" with bytes 2 gives 430, the primary
    // area id.
    if (pos_ + 2 * bytes > hex_.size()) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const int32_t byte = HexToLong(hex_.mid(pos_ + 2 * i, 2));
      if (byte < 0) return std::nullopt;
      value = value << 8 | uint32_t(byte);
    }
    pos_ += 2 * bytes;
    return value;
  }

  std::optional<int> SignedByte() {
    const auto value = Unsigned(1);
    if (!value) return std::nullopt;
    return int(int8_t(uint8_t(*value)));
  }

  // A text of fixed length, ending at its first 0 byte.
  std::optional<QString> Text(int bytes) {
    if (pos_ + 2 * bytes > hex_.size()) return std::nullopt;
    const QByteArray text = HexToText(hex_.mid(pos_, 2 * bytes), true);
    pos_ += 2 * bytes;
    return QString::fromLatin1(text);
  }

  bool Skip(int bytes) {
    if (pos_ + 2 * bytes > hex_.size()) return false;
    pos_ += 2 * bytes;
    return true;
  }

  void SeekByte(int byte) { pos_ = std::min<qsizetype>(2 * qsizetype(byte), hex_.size()); }
  qsizetype Byte() const { return pos_ / 2; }

 private:
  const QByteArray& hex_;
  qsizetype pos_ = 0;
};

LogProblem TruncatedHeader() {
  return {QStringLiteral("Datalog is corrupt: the header ends too early or holds invalid data."),
          QStringLiteral("Corrupt")};
}

std::optional<LogProblem> ReadAreaTable(HeaderCursor& in, LogLayout& layout) {
  const auto count = in.Unsigned(2);
  if (!count) return TruncatedHeader();
  // The table has room for 32 entries; a larger count cannot be meant.
  const int entries = std::min<int>(int(*count), kMaxAreaEntries);
  for (int i = 0; i < entries; ++i) {
    const auto id = in.Unsigned(2);
    // Each read runs only if the one before succeeded, so any short entry leaves length empty.
    const bool unused = id && in.Skip(2);
    const auto start = unused ? in.Unsigned(2) : std::nullopt;
    const auto length = start ? in.Unsigned(2) : std::nullopt;
    if (!length || !in.Skip(2)) return TruncatedHeader();
    if (*id == kPrimaryAreaId) {
      layout.logStart = int(*start);
      layout.logLength = int(*length);
    } else if (*id == kSnapshotAreaId) {
      layout.snapshotStart = int(*start);
      layout.snapshotLength = int(*length);
    } else if (*id == kMinMaxAreaId) {
      layout.minMaxStart = int(*start);
      layout.minMaxLength = int(*length);
    }
  }
  // The types always start at byte 322, however many entries there were.
  in.SeekByte(kAreaTableBytes);
  return std::nullopt;
}

// 19 bytes: offset, size, high and low mask, scale exponent, 12-byte name.
std::optional<LogProblem> ReadField(HeaderCursor& in, int formatVersion, LogField& field) {
  const auto offset = in.Unsigned(1);
  const auto size = offset ? in.Unsigned(1) : std::nullopt;
  const auto maskHigh = size ? in.Unsigned(2) : std::nullopt;
  const auto maskLow = maskHigh ? in.Unsigned(2) : std::nullopt;
  const auto scale = maskLow ? in.Unsigned(1) : std::nullopt;
  const auto name = scale ? in.Text(kFieldNameBytes) : std::nullopt;
  if (!name) return TruncatedHeader();
  field.offset = int(*offset);
  field.size = int(*size);
  field.maskHigh = uint16_t(*maskHigh);
  field.maskLow = uint16_t(*maskLow);
  field.scaleExponent = int(*scale);
  field.name = *name;
  // Only versions up to 3 have bit fields, marked by an all-zero mask.
  field.isBitField = formatVersion <= 3 && field.maskHigh == 0 && field.maskLow == 0;
  ComputeMaskWidthAndShift(field);
  return std::nullopt;
}

std::optional<LogProblem> ReadTypes(HeaderCursor& in, LogLayout& layout) {
  const int version = layout.formatVersion;
  int typeCount = 1;
  if (version != 0) {
    const auto count = in.SignedByte();
    if (!count) return TruncatedHeader();
    // A negative count gives no types; above 20 is corrupt, not clamped.
    if (*count > kMaxLogRecordTypes)
      return LogProblem{QStringLiteral("Datalog is corrupt: too many record types."), QStringLiteral("Corrupt")};
    typeCount = std::max(*count, 0);
  }
  QStringList rawNames;
  for (int i = 0; i < typeCount; ++i) {
    LogRecordType type;
    std::optional<int> fieldCount;
    // Before version 4 a type is a skipped byte and a field count, and its id is its index;
    // versions 1 to 3 name the first two.
    if (version < 4) {
      type.typeId = i;
      if (version != 0 && i == 0) type.typeName = QStringLiteral("EMS");
      if (version != 0 && i == 1) type.typeName = QStringLiteral("Alerts");
      fieldCount = in.Skip(1) ? in.SignedByte() : std::nullopt;
      rawNames << type.typeName;
    } else {
      const auto id = in.SignedByte();
      const auto name = id ? in.Text(kTypeNameBytes) : std::nullopt;
      fieldCount = name ? in.SignedByte() : std::nullopt;
      if (fieldCount) {
        type.typeId = *id;
        // A repeated name is numbered by its distance from the first: "GPS" at index 2 and again
        // at 3 gives "GPS2".
        const qsizetype earlier = rawNames.indexOf(*name);
        type.typeName = earlier < 0 ? *name : *name + QString::number(i - earlier + 1);
        rawNames << *name;
      }
    }
    if (!fieldCount) return TruncatedHeader();
    for (int f = 0; f < *fieldCount; ++f) {
      LogField field;
      if (auto corrupt = ReadField(in, version, field)) return corrupt;
      // The furthest byte any field reaches: offset 10 and size 4 make it at least 14.
      layout.recordSize = std::max(layout.recordSize, field.offset + field.size);
      type.fields << field;
    }
    layout.types << type;
  }
  return std::nullopt;
}

// Label blocks follow the types, one per bit field in type and field order: a 4-byte length, then
// NUL-ended labels.
std::optional<LogProblem> ReadBitLabels(HeaderCursor& in, LogLayout& layout) {
  for (LogRecordType& type : layout.types) {
    for (LogField& field : type.fields) {
      if (!field.isBitField) continue;
      const auto length = in.Unsigned(4);
      // The limit keeps end, and twice the int passed to Skip, within range.
      if (!length || *length > uint32_t(INT32_MAX / 2)) return TruncatedHeader();
      const qsizetype end = in.Byte() + qsizetype(*length);
      while (in.Byte() < end && field.bitLabels.size() < kMaxBitLabels) {
        QString label;
        std::optional<uint32_t> c;
        while (in.Byte() < end && (c = in.Unsigned(1)) && *c != 0) label += QLatin1Char(char(*c));
        if (!c) return TruncatedHeader();
        if (label.isEmpty()) break;
        field.bitLabels << label;
      }
      // Skips the rest of the block, e.g. after 257 labels or an empty one, so the next length is
      // read at end.
      const qsizetype rest = end - in.Byte();
      if (rest > 0 && !in.Skip(int(rest))) return TruncatedHeader();
    }
  }
  return std::nullopt;
}

}  // namespace

int LogLayout::HeaderBytes() const {
  // E.g. version 3: 64 * 64 = 4096 bytes; from version 4, sectionBlocks counts the header's
  // blocks.
  return formatVersion < 4 ? kOldHeaderBlocks * 64 : sectionBlocks * 64;
}

void ComputeMaskWidthAndShift(LogField& field) {
  field.maskWidth = 0;
  field.maskShift = 0;
  for (uint16_t half : {field.maskLow, field.maskHigh}) {
    // Each half stops at its highest set bit, and clear bits count to the shift only before the
    // first set bit. maskLow 0x0030: bits 0..3 give shift 4, bits 4 and 5 width 2.
    for (int bit = 0; bit < 16 && (half >> bit) != 0; ++bit) {
      if ((half >> bit) & 1)
        ++field.maskWidth;
      else if (field.maskWidth == 0)
        ++field.maskShift;
    }
  }
}

std::optional<LogProblem> ParseLogHeader(const QByteArray& headerHex, LogLayout& layout) {
  layout.types.clear();
  layout.recordSize = 0;
  const int version = layout.formatVersion;
  const int headerBlocks = version < 4 ? kOldHeaderBlocks : layout.sectionBlocks;
  // The area after the header: version 3, sectionStart 100 and 512 blocks give logStart 164,
  // logLength 448. From version 4 the length is 0 unless the table sets it.
  layout.logStart = layout.sectionStart + headerBlocks;
  layout.logLength = layout.sectionBlocks - headerBlocks;
  const bool oldAreas = version >= 1 && version <= 3;
  // Versions 1 to 3 have neither a min/max nor a snapshot area.
  layout.minMaxStart = layout.minMaxLength = oldAreas ? kNoLogArea : 0;
  layout.snapshotStart = layout.snapshotLength = oldAreas ? kNoLogArea : 0;

  HeaderCursor in(headerHex);
  std::optional<LogProblem> corrupt = version >= 4 ? ReadAreaTable(in, layout) : std::nullopt;
  if (!corrupt) corrupt = ReadTypes(in, layout);
  // Labels are read only when some field was found; otherwise the header holds no valid log.
  if (!corrupt && layout.recordSize > 0) corrupt = ReadBitLabels(in, layout);
  if (!corrupt && layout.recordSize == 0)
    corrupt = LogProblem{QStringLiteral("Instrument does not contain a valid DataLog"), QStringLiteral("No valid DataLog")};
  return corrupt;
}

}  // namespace orvane
