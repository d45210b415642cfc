/*
 * Builds the bytes of simulated instrument flash: deterministic filler, loader sections whose CRC
 * hits an expected check value, datamaps, two checklist encodings, data log headers and rings, and
 * the lockdown record. A ChipBuilder starts from an erased chip and places sections, collecting
 * one datamap entry per section or value. Finish then sorts those entries and writes the map into
 * the chip's datamap blocks, so it is called last. The free functions stand alone; their results
 * are handed to Place or Write. Multi-byte numbers go out big-endian through AppendWord and
 * AppendLong.
 */
#include "sim/Contents.h"

#include <QRegularExpression>
#include <algorithm>

#include "device/LoaderChecks.h"
#include "link/Crc16.h"
#include "sim/Wire.h"

namespace orvane::sim {

namespace {

// Fill for the unused rest of the datamap blocks and of checklist areas.
constexpr char kAreaFill = 0x30;

uint16_t CrcOf(const QByteArray& bytes) { return Crc16(bytes); }

// Writes the low 16 bits of value, high byte first; AppendLong writes two such words, so
// 0x80000005 comes out as 80 00 00 05.
void AppendWord(QByteArray& out, int value) {
  out.append(static_cast<char>((value >> 8) & 0xFF));
  out.append(static_cast<char>(value & 0xFF));
}

void AppendLong(QByteArray& out, uint32_t value) {
  AppendWord(out, static_cast<int>(value >> 16));
  AppendWord(out, static_cast<int>(value & 0xFFFF));
}

// Appends fill until the bytes after position from are a multiple of multiple. Every caller passes
// from = 0, so the whole array ends on the boundary.
void PadTo(QByteArray& out, qsizetype multiple, qsizetype from, char fill) {
  while ((out.size() - from) % multiple != 0) out.append(fill);
}

// The menu format's character set; any other character shows as a space.
int MenuCode(QChar c) {
  // Letters fold to upper case. Digits take codes 0 to 9 and letters 0x0A to 0x23, so 'c' gives
  // 0x0C. A character outside Latin-1 turns into 0 through toLatin1 and falls to -1.
  const char ch = c.toUpper().toLatin1();
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'Z') return 0x0A + (ch - 'A');
  switch (ch) {
    case '.': return 0x24;
    case ':': return 0x25;
    case '/': return 0x2A;
    case '-': return 0x2B;
    case '+': return 0x2C;
    case '%': return 0x2D;
    case '^': return 0x2F;
    case '#': return 0x30;
    case '(': return 0x31;
    case ')': return 0x32;
    case '?': return 0x33;
    default: return -1;
  }
}

// Runs of spaces are compressed and only written before a character, so
// trailing spaces vanish.
QByteArray EncodeMenuText(const QString& text) {
  // Every character without a code, the space included, counts as a space. One space is written as
  // 0x40 and two to seven as 0x40 + 8 × count. Longer runs first spend 0x78 for each seven, so ten
  // spaces before 'A' give 0x78, 0x58, 0x0A.
  QByteArray out;
  int spaces = 0;
  for (const QChar c : text) {
    const int code = MenuCode(c);
    if (code < 0) {
      ++spaces;
      continue;
    }
    for (; spaces > 7; spaces -= 7) out.append(static_cast<char>(0x78));
    if (spaces == 1) out.append(static_cast<char>(0x40));
    if (spaces > 1) out.append(static_cast<char>(0x40 + 8 * spaces));
    spaces = 0;
    out.append(static_cast<char>(code));
  }
  return out;
}

int FiveListCode(QChar c) {
  // Letters take 10 to 35 and digits 36 to 45 ('B' gives 11, '7' gives 43); the space and any
  // other character without a code become 67.
  const char ch = c.toUpper().toLatin1();
  if (ch >= 'A' && ch <= 'Z') return 10 + (ch - 'A');
  if (ch >= '0' && ch <= '9') return 36 + (ch - '0');
  switch (ch) {
    case '.': return 46;
    case ':': return 47;
    case '/': return 51;
    case '-': return 52;
    case '|': return 56;
    default: return 67;
  }
}

QByteArray EncodeFiveListText(const QString& text) {
  QByteArray out;
  // One byte per character with no compression, so the output is exactly as long as the text.
  for (const QChar c : text) out.append(static_cast<char>(FiveListCode(c)));
  return out;
}

// One directory level of the menu format: the size word, five names with
// the offsets of their bodies, then the bodies.
QByteArray MenuDirectory(const std::array<QString, 5>& names, const std::array<QByteArray, 5>& bodies) {
  QByteArray header;
  AppendLong(header, 0x80000005u);
  std::array<QByteArray, 5> encodedNames;
  // The 24 covers the leading long and the five offset longs. Each name adds its encoded length
  // plus its 0xFF end, rounded up to four, so five empty names give 44 and the first body starts
  // at offset 44, counted from the directory's start.
  qsizetype headerSize = 24;
  for (int i = 0; i < 5; ++i) {
    encodedNames[i] = EncodeMenuText(names[i]);
    headerSize += (encodedNames[i].size() + 1 + 3) / 4 * 4;
  }
  qsizetype offset = headerSize;
  for (int i = 0; i < 5; ++i) {
    header += encodedNames[i];
    header.append('\xFF');
    PadTo(header, 4, 0, '\xFF');
    AppendLong(header, static_cast<uint32_t>(offset));
    // Bodies follow in order with no gap. Page bodies and nested directories are already multiples
    // of four, so every offset stays aligned.
    offset += bodies[i].size();
  }
  for (const QByteArray& body : bodies) header += body;
  PadTo(header, 4, 0, '\xFF');
  return header;
}

QByteArray MenuPageBody(const QStringList& lines) {
  QByteArray body;
  // The line count as a long, then each line encoded and ended with 0xFF, padded with 0xFF to a
  // multiple of four.
  AppendLong(body, static_cast<uint32_t>(lines.size()));
  for (const QString& line : lines) {
    body += EncodeMenuText(line);
    body.append('\xFF');
  }
  PadTo(body, 4, 0, '\xFF');
  return body;
}

// One field of a log record type: byte offset and size within the record, a 32-bit mask split into
// two words, a scale byte, and a name.
struct LogField {
  int offset, size, maskHigh, maskLow, scale;
  const char* name;
};

// The engine record (type 0) and the alert record (type 1) of the demo log.
constexpr LogField kEngineFields[] = {
    {1, 2, 0, 0xFFFF, 0, "RPM"},      {3, 2, 0, 0x0FFF, 4, "OIL PRESS"}, {5, 2, 0, 0xFFFF, 4, "OIL TEMP"},
    {7, 2, 0, 0xFFFF, 0, "CHT1"},     {9, 2, 0, 0xFFFF, 4, "FUEL FLOW"}, {11, 1, 0, 0x00FF, 3, "VOLTS"},
    {12, 4, 0xFFFF, 0xFFFF, 0, "TIME"}};
constexpr const char* kAlertLabels[] = {"OIL PRESS", "OIL TEMP", "CHT", "FUEL LOW", "VOLTS"};

void AppendField(QByteArray& out, const LogField& f) {
  // Writes 19 bytes: offset, size, the high and low mask words, scale, and the name cut or padded
  // with NUL to 12 bytes.
  out.append(static_cast<char>(f.offset));
  out.append(static_cast<char>(f.size));
  AppendWord(out, f.maskHigh);
  AppendWord(out, f.maskLow);
  out.append(static_cast<char>(f.scale));
  QByteArray name(f.name);
  name.resize(12, '\0');
  out += name;
}

void AppendRecordTypes(QByteArray& out, bool withAreaTableNames) {
  // Format 3 knows its types by position; format 4 names them. Format 3 marks
  // the alert word as a bit field by its empty mask, format 4 has none.
  const LogField alertBits{1, 2, 0, withAreaTableNames ? 0xFFFF : 0, 0, "ALERTS"};
  const LogField alertCount{3, 1, 0, 0x00FF, 0, "ALERT COUNT"};
  // Two record types follow, engine (id 0) then alert (id 1). Format 4 writes each id and a
  // four-byte name; format 3 writes a single zero byte in their place.
  out.append(static_cast<char>(2));
  if (withAreaTableNames) {
    out.append(static_cast<char>(0));
    out += QByteArray("EMS\0", 4);
  } else {
    out.append('\0');
  }
  out.append(static_cast<char>(std::size(kEngineFields)));
  for (const LogField& f : kEngineFields) AppendField(out, f);
  if (withAreaTableNames) {
    out.append(static_cast<char>(1));
    out += QByteArray("ALRT", 4);
  } else {
    out.append('\0');
  }
  out.append(static_cast<char>(2));
  AppendField(out, alertBits);
  AppendField(out, alertCount);
  if (!withAreaTableNames) {
    // Format 3 ends with the alert labels: a length long, the NUL-ended strings, and one extra
    // NUL. The five labels here give a length of 39.
    QByteArray labels;
    for (const char* label : kAlertLabels) labels += QByteArray(label) + '\0';
    labels.append('\0');
    AppendLong(out, static_cast<uint32_t>(labels.size()));
    out += labels;
  }
}

QByteArray LogRecord(int sample, bool alert) {
  QByteArray r(kLogRecordBytes, '\0');
  // An alert record sets one bit chosen by sample % 5 (sample 7 sets 0x0004) and puts a count of 1
  // to 7 in byte 3.
  if (alert) {
    r[0] = 1;
    PutBigEndian16(r, 1, 1 << (sample % 5));
    r[3] = static_cast<char>(sample % 7 + 1);
    return r;
  }
  r[0] = 0;
  PutBigEndian16(r, 1, 2300 + (sample * 37) % 200);
  // The field is 12 bits wide, so when sample % 9 == 4 the value -16 is stored as 0x0FF0; other
  // samples give 960 to 991.
  PutBigEndian16(r, 3, (sample % 9 == 4 ? -16 : 960 + sample % 32) & 0x0FFF);
  PutBigEndian16(r, 5, 180 * 16 + sample % 48);
  PutBigEndian16(r, 7, 350 + sample % 20);
  PutBigEndian16(r, 9, 136 + sample % 5);
  r[11] = static_cast<char>(112 + sample % 3);
  // Bytes 12 to 15 form the 32-bit TIME field, with a zero high word and sample as the low word.
  PutBigEndian16(r, 12, 0);
  PutBigEndian16(r, 14, sample);
  return r;
}

}  // namespace

QByteArray PseudoRandomBytes(uint32_t seed, int size) {
  QByteArray out(size, '\0');
  // xorshift32. A zero state would stay zero forever, so seed 0 is replaced. Each output byte is
  // the top byte of the next state, so one seed always yields the same bytes.
  uint32_t x = seed ? seed : 0x9E3779B9u;
  for (int i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

QByteArray LoaderImage(int chip, int generation, int blocks) {
  // The seed mixes chip and generation, so each pair gets its own filler. A generation with no
  // expected check value gets that filler unchanged.
  QByteArray image = PseudoRandomBytes(0x10AD0000u + static_cast<uint32_t>(chip * 16 + generation), blocks * kBlockBytes);
  const std::span<const uint16_t> checks = ExpectedLoaderChecks(chip);
  if (generation < 0 || generation >= static_cast<int>(checks.size())) return image;
  // The last two bytes are chosen so the CRC comes out at the expected value;
  // two free bytes always reach every 16-bit value.
  const uint16_t head = Crc16(image.left(image.size() - 2));
  for (uint32_t tail = 0; tail < 0x10000; ++tail) {
    const uint16_t crc = Crc16Step(Crc16Step(head, static_cast<uint8_t>(tail >> 8)), static_cast<uint8_t>(tail));
    if (crc == checks[generation]) {
      image[image.size() - 2] = static_cast<char>(tail >> 8);
      image[image.size() - 1] = static_cast<char>(tail);
      break;
    }
  }
  return image;
}

QString FirmwareVersion::Text() const {
  const char* kinds[] = {"A", "B", "RC"};
  const QString kindText = kind < 0 && kind >= -3 ? QString::fromLatin1(kinds[kind + 3]) : QString();
  return QStringLiteral("%1.%2.%3%4.%5").arg(major).arg(minor).arg(kindText).arg(build).arg(revision);
}

std::optional<FirmwareVersion> ParseFirmwareVersion(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(A|B|RC)?(\\d{1,2})\\.(\\d{1,3})$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QString kind = m.captured(3);
  const FirmwareVersion v{m.captured(1).toInt(), m.captured(2).toInt(),
                          kind.isEmpty() ? 0 : kind == QLatin1String("A") ? -3 : kind == QLatin1String("B") ? -2 : -1,
                          m.captured(4).toInt(), m.captured(5).toInt()};
  // The build shares its entry value with the release kind: six bits.
  if (v.major > 255 || v.minor > 255 || v.build > 63 || v.revision > 255) return std::nullopt;
  return v;
}

// The chip starts fully erased: blockCount blocks of 0xFF.
ChipBuilder::ChipBuilder(const ChipModel& model) : model_(model), flash_(model.blockCount * kBlockBytes, '\xFF') {}

void ChipBuilder::Place(int type, int version, int start, const QByteArray& data, char fill) {
  // Data is rounded up to whole blocks, so one and a half blocks of data take two, the last half
  // being fill. The entry records version, start block, block count and the CRC over the padded
  // blocks. Empty data places nothing and records zero blocks.
  const int blocks = static_cast<int>((data.size() + kBlockBytes - 1) / kBlockBytes);
  QByteArray padded = data;
  padded.resize(blocks * kBlockBytes, fill);
  flash_.replace(start * kBlockBytes, padded.size(), padded);
  entries_.push_back({type, version, start, blocks, CrcOf(padded)});
}

void ChipBuilder::PlaceFiller(int type, int version, int start, int blocks, uint32_t seed) {
  Place(type, version, start, PseudoRandomBytes(seed, blocks * kBlockBytes));
}

// Bytes beyond data keep what the flash held. Nothing is padded and no entry is added.
void ChipBuilder::Write(int start, const QByteArray& data) { flash_.replace(start * kBlockBytes, data.size(), data); }

void ChipBuilder::AddValues(int type, int v2, int v3, int v4, int v5) {
  // Each value is written as one 16-bit word, so bits above 16 are dropped here.
  entries_.push_back({type, v2 & 0xFFFF, v3 & 0xFFFF, v4 & 0xFFFF, v5 & 0xFFFF});
}

void ChipBuilder::AddVersion(int type, const FirmwareVersion& v) {
  // A release gives kind bits 0, A 1, B 2 and RC 3, placed above the six build bits. So 5.4.RC2.1
  // becomes the words 5, 4, (3 << 6) | 2 = 194, 1.
  const int kindBits = v.kind == 0 ? 0 : v.kind + 4;
  AddValues(type, v.major, v.minor, (kindBits << 6) | (v.build & 63), v.revision);
}

void ChipBuilder::AddIdentity(int type, int productType, int serial) {
  // Product type 7 with serial 0x12345 gives 0x71 (7 × 16 plus serial bits 16 and up) and 0x2345.
  AddValues(type, productType * 16 + (serial >> 16), serial & 0xFFFF, 0, 0);
}

QByteArray ChipBuilder::Finish() {
  // The order an upload of a complete backup leaves behind: the kept loader,
  // boot and bus entries first, as they were, then every other entry by
  // type. A restored instrument then holds the very bytes it was backed up
  // from.
  const auto kept = [](int type) { return (type >= 19 && type <= 23) || type == 32 || type == 40; };
  // Kept entries compare equal to each other, so stable_sort leaves them in the order they were
  // added. Other entries follow, sorted by type, and entries of one type keep their order.
  std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
    if (kept(a.type) != kept(b.type)) return kept(a.type);
    return !kept(a.type) && a.type < b.type;
  });
  QByteArray map;
  // A count word, then five words (ten bytes) per entry. A map too large for the datamap blocks
  // stops the program.
  AppendWord(map, static_cast<int>(entries_.size()));
  for (const Entry& e : entries_) {
    AppendWord(map, e.type);
    AppendWord(map, e.v2);
    AppendWord(map, e.v3);
    AppendWord(map, e.v4);
    AppendWord(map, e.v5);
  }
  const int room = model_.datamapBlocks * kBlockBytes;
  if (map.size() > room) qFatal("sim: datamap of %d entries does not fit its blocks", static_cast<int>(entries_.size()));
  map.resize(room, kAreaFill);
  flash_.replace(model_.datamapStart * kBlockBytes, room, map);
  return flash_;
}

// Two directory levels: each menu's block is itself a directory of its five pages, and the outer
// directory holds the five menus.
QByteArray MenuChecklistImage(const std::array<ChecklistMenu, 5>& menus) {
  std::array<QString, 5> menuNames;
  std::array<QByteArray, 5> menuBlocks;
  for (int m = 0; m < 5; ++m) {
    std::array<QString, 5> pageNames;
    std::array<QByteArray, 5> pageBodies;
    for (int p = 0; p < 5; ++p) {
      pageNames[p] = menus[m].pages[p].name;
      pageBodies[p] = MenuPageBody(menus[m].pages[p].lines);
    }
    menuNames[m] = menus[m].name;
    menuBlocks[m] = MenuDirectory(pageNames, pageBodies);
  }
  return MenuDirectory(menuNames, menuBlocks);
}

QByteArray FiveListChecklistImage(const std::array<ChecklistPage, 5>& lists) {
  QByteArray image;
  for (int p = 0; p < 5; ++p) {
    image += EncodeFiveListText(lists[p].name);
    // Each list's name is followed by the marker 0x90 + 13 - p, from 0x9D for the first list down
    // to 0x99 for the fifth.
    image.append(static_cast<char>(0x90 + 13 - p));
    QByteArray body;
    // An empty list gets one space line, which encodes to 67, so it still has a body.
    const QStringList lines = lists[p].lines.isEmpty() ? QStringList{QStringLiteral(" ")} : lists[p].lines;
    for (int i = 0; i < lines.size(); ++i) {
      body += EncodeFiveListText(lines[i]);
      // Each line but the last ends with 0x90 + 13 - i (0x9D, 0x9C, …), the last with 0x9E. The
      // body then closes with 0x02.
      body.append(static_cast<char>(i + 1 < lines.size() ? 0x90 + 13 - i : 0x9E));
    }
    body.append(static_cast<char>(0x02));
    // The body's length word comes before it, except for the fifth list, which writes 0.
    AppendWord(image, p == 4 ? 0 : static_cast<int>(body.size()));
    image += body;
  }
  return image;
}

QByteArray ChecklistArea(const QByteArray& image, int blocks) {
  // Take blocks = 4. An image of two and a half blocks is padded with 0x30 to three, gains a block
  // of 0x30 because it fits in three, and fills all four. An image of three and a half blocks is
  // padded to four with no extra block. The resize fills any rest with 0xFF and cuts an image
  // longer than the area.
  QByteArray area = image;
  PadTo(area, kBlockBytes, 0, kAreaFill);
  if (image.size() <= (blocks - 1) * kBlockBytes) area += QByteArray(kBlockBytes, kAreaFill);
  area.resize(blocks * kBlockBytes, '\xFF');
  return area;
}

QByteArray LogHeaderV3() {
  QByteArray header;
  AppendRecordTypes(header, false);
  header.resize(64 * kBlockBytes, '\xFF');
  return header;
}

QByteArray LogHeaderV4(int headerBlocks, LogAreaPlace primary, LogAreaPlace minMax, LogAreaPlace snapshot) {
  QByteArray header;
  // Area count 3, then five words per area: id, 0, start block, block count, 0. Areas are listed
  // primary, min/max, snapshot with ids 430, 432, 431.
  AppendWord(header, 3);
  const std::pair<int, LogAreaPlace> areas[] = {{430, primary}, {432, minMax}, {431, snapshot}};
  for (const auto& [id, place] : areas) {
    AppendWord(header, id);
    AppendWord(header, 0);
    AppendWord(header, place.start);
    AppendWord(header, place.blocks);
    AppendWord(header, 0);
  }
  // Zeros run up to byte 322, where the record types begin; the table ends at byte 32.
  header.resize(322, '\0');
  AppendRecordTypes(header, true);
  header.resize(headerBlocks * kBlockBytes, '\xFF');
  return header;
}

QByteArray LogRingBytes(int blocks, RingFill fill, uint32_t seed) {
  const int slotCount = blocks * kBlockBytes / kLogRecordBytes;
  QByteArray ring(blocks * kBlockBytes, '\xFF');
  // An empty ring is all 0xFF, so every slot is free.
  if (fill == RingFill::Empty) return ring;
  // One sample cycle is an engine record, every eighth cycle followed by an
  // alert record (types in increasing order, as the firmware writes them).
  const int firstSample = static_cast<int>(seed % 1000);
  std::vector<QByteArray> records;
  // Partial fills a third of the slots from slot 0. Wrapped fills all but four.
  const int wanted = fill == RingFill::Partial ? slotCount / 3 : slotCount - 4;
  for (int sample = firstSample; static_cast<int>(records.size()) < wanted; ++sample) {
    records.push_back(LogRecord(sample, false));
    // The alert record is added only while still under wanted, so the record count comes out
    // exact.
    if (sample % 8 == 7 && static_cast<int>(records.size()) < wanted) records.push_back(LogRecord(sample, true));
  }
  // A wrapped ring keeps one block erased ahead of the newest record; the
  // oldest record follows that gap.
  const int oldestSlot = fill == RingFill::Partial ? 0 : slotCount / 3 + 4;
  for (int i = 0; i < static_cast<int>(records.size()); ++i) {
    const int slot = (oldestSlot + i) % slotCount;
    ring.replace(slot * kLogRecordBytes, kLogRecordBytes, records[i]);
  }
  return ring;
}

QByteArray LockdownRecord(const LockdownContents& c, int sizeBytes) {
  const QByteArray password = c.password.toUpper();
  // The password is upper-cased, and passwordCheck is the CRC of it repeated three times.
  const uint16_t passwordCheck = CrcOf(password + password + password);
  QByteArray half;
  AppendWord(half, passwordCheck);
  AppendWord(half, passwordCheck);
  half += c.serialText;
  // serialCheck is the CRC of (check, check, serialText) written twice.
  const uint16_t serialCheck = CrcOf(half + half);
  QByteArray record;
  AppendWord(record, passwordCheck);
  AppendWord(record, serialCheck);
  // Texts are written only when a mask or text is given: company, a NUL, then contact. The cut to
  // sizeBytes - 11 means the zero fill below always leaves at least one NUL after contact.
  if (c.mask != 0 || !c.company.isEmpty() || !c.contact.isEmpty()) {
    record += c.company;
    record.append('\0');
    record += c.contact;
    record.truncate(sizeBytes - 11);
  }
  // Zero fill to sizeBytes - 10, then the 64-bit mask as four words from the highest, then the CRC
  // of everything before. The record comes out exactly sizeBytes long.
  record.resize(sizeBytes - 10, '\0');
  for (int word = 3; word >= 0; --word) AppendWord(record, static_cast<int>((c.mask >> (16 * word)) & 0xFFFF));
  AppendWord(record, CrcOf(record));
  return record;
}

}  // namespace orvane::sim
