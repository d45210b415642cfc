/*
 * Turns a simulated instrument's flash into package records and writes them out as a package file,
 * and patches datamap entries in that flash. Each chip's datamap starts at block datamapStart with
 * a big-endian 16-bit entry count, followed by 10-byte entries whose first word is the section
 * type. InstrumentRecords reads these entries. WritePackage passes the records through the spec's
 * optional edit and then through PackageWriter. FindRecord, SetVersionRecord and RemoveRecords are
 * the tools for that edit step. SetDatamapEntry writes into the same layout, so a later
 * InstrumentRecords call sees the new values.
 */
#include "support/TestPackages.h"

#include <algorithm>

#include "device/SectionTypes.h"

namespace orvane::test {

namespace {

// Flash block size in bytes. datamapStart and startingBlock count in these units, and one block
// becomes one 128-character hex line.
constexpr int kBlock = 64;
// One datamap entry is a type word followed by four value words: 2 + 4 * 2 = 10 bytes.
constexpr int kEntryBytes = 10;

// Big-endian 16-bit read: bytes 0x12, 0x34 give 0x1234 = 4660. Both at and at + 1 must lie inside
// bytes.
int Word(const QByteArray& bytes, qsizetype at) { return uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]); }

// Inverse of Word: stores the low 16 bits of value, high byte first, so 70000 is stored as 70000 -
// 65536 = 4464.
void PutWord(QByteArray& bytes, qsizetype at, int value) {
  bytes[at] = char(value >> 8 & 0xFF);
  bytes[at + 1] = char(value & 0xFF);
}

}  // namespace

// Entry i of a chip's map sits at map + 2 + 10 * i. For example, datamapStart 3 puts the count at
// byte 192 and entry 1 at byte 204.
Records InstrumentRecords(const sim::InstrumentModel& instrument) {
  Records records;
  for (size_t c = 0; c < instrument.chips.size(); ++c) {
    const sim::ChipModel& chip = instrument.chips[c];
    // Chips that are not present, or that have no flash image at their index, give no records.
    if (!chip.present || c >= instrument.flash.size()) continue;
    const QByteArray& flash = instrument.flash[c];
    const qsizetype map = qsizetype(chip.datamapStart) * kBlock;
    const int count = Word(flash, map);
    for (int i = 0; i < count; ++i) {
      const qsizetype at = map + 2 + qsizetype(i) * kEntryBytes;
      PackageRecord r;
      r.sectionId = Word(flash, at);
      r.sectionName = QStringLiteral("Section %1").arg(r.sectionId);
      // whichChip counts from 1 here, because FindRecord uses 0 to mean any chip.
      r.whichChip = int(c) + 1;
      // An N-type entry keeps its four words as raw values. Any other entry gives a version, a
      // start block and a block count, and those blocks are copied from flash as uppercase hex.
      if (IsNType(r.sectionId)) {
        r.marker = 'N';
        r.values = {Word(flash, at + 2), Word(flash, at + 4), Word(flash, at + 6), Word(flash, at + 8)};
      } else {
        r.versionNumber = Word(flash, at + 2);
        r.startingBlock = Word(flash, at + 4);
        r.numberOfBlocks = Word(flash, at + 6);
        for (int b = 0; b < r.numberOfBlocks; ++b)
          r.hexLines << flash.mid((qsizetype(r.startingBlock) + b) * kBlock, kBlock).toHex().toUpper();
      }
      records.push_back(r);
    }
  }
  // The sort is stable, so records of the same type keep chip order: chip 1's record stays ahead
  // of chip 2's.
  std::stable_sort(records.begin(), records.end(),
                   [](const PackageRecord& a, const PackageRecord& b) { return a.sectionId < b.sectionId; });
  return records;
}

// The edit runs before any record reaches the writer, so it sees and can change every record. A
// negative productId falls back to the instrument's product type. A failed save aborts the whole
// run through qFatal instead of returning an error.
QString WritePackage(const QString& path, const sim::InstrumentModel& instrument, const PackageSpec& spec) {
  Records records = InstrumentRecords(instrument);
  if (spec.edit) spec.edit(records);
  PackageWriter writer(spec.fileVersion, spec.productId < 0 ? instrument.productType : spec.productId, spec.typeLine);
  for (const PackageRecord& r : records) writer.Add(r);
  QString error;
  if (!writer.Save(path, &error)) qFatal("test package %s: %s", qPrintable(path), qPrintable(error));
  return path;
}

// whichChip 0 matches any chip. The returned pointer points into the vector, so it goes stale once
// the vector reallocates or loses elements, for example after RemoveRecords.
PackageRecord* FindRecord(Records& records, int type, int whichChip) {
  const auto it = std::find_if(records.begin(), records.end(), [&](const PackageRecord& r) {
    return r.sectionId == type && (whichChip == 0 || r.whichChip == whichChip);
  });
  return it == records.end() ? nullptr : &*it;
}

void SetVersionRecord(Records& records, int major, int minor, int kind, int build, int revision) {
  PackageRecord* version = FindRecord(records, 12);
  if (!version) qFatal("test package without a version record");
  // Kind -1 becomes 3, and 3 << 6 | build 2 gives 0xC2, the RC2 form. Kind 0 leaves bits 6-7
  // clear.
  const int kindBits = kind == 0 ? 0 : kind + 4;
  version->values = {major, minor, kindBits << 6 | build, revision};
}

// Erases every matching record. Pointers obtained earlier from FindRecord are invalid afterwards.
void RemoveRecords(Records& records, int type) {
  std::erase_if(records, [type](const PackageRecord& r) { return r.sectionId == type; });
}

// chip is a 0-based index here, unlike whichChip in the records. Only the first entry of the type
// changes, and a missing entry aborts through qFatal.
void SetDatamapEntry(sim::InstrumentModel& instrument, int chip, int type, const std::array<int, 4>& values) {
  QByteArray& flash = instrument.flash[size_t(chip)];
  const qsizetype map = qsizetype(instrument.chips[size_t(chip)].datamapStart) * kBlock;
  const int count = Word(flash, map);
  for (int i = 0; i < count; ++i) {
    const qsizetype at = map + 2 + qsizetype(i) * kEntryBytes;
    if (Word(flash, at) != type) continue;
    // The values land in the words at entry offsets 2, 4, 6 and 8, the same words
    // InstrumentRecords reads back as values or as version, start block and block count.
    for (int v = 0; v < 4; ++v) PutWord(flash, at + 2 + 2 * v, values[size_t(v)]);
    return;
  }
  qFatal("no datamap entry of type %d on chip %d", type, chip);
}

}  // namespace orvane::test
