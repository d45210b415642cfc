/*
 * Turns a simulated instrument's flash into package records by reading each chip's datamap, which
 * is a count word followed by ten-byte entries of big-endian words. InstrumentRecords makes one
 * record for each entry of every present chip. Each record carries either the entry's four values
 * or the hex text of the blocks the entry points at. FirmwareUpdateRecords keeps only the types
 * UpdateOverwrite names and sets each kept record's overwrite rule from it. PackageOf feeds the
 * records to a writer in the order given.
 */
#include "sim/Packages.h"

#include <algorithm>

#include "device/SectionTypes.h"
#include "sim/Wire.h"

namespace orvane::sim {

namespace {

constexpr int kEntryBytes = 10;

// Big-endian: bytes 0x01 0x2C give 300. The caller must keep at + 1 inside bytes.
int Word(const QByteArray& bytes, qsizetype at) { return uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]); }

// How a firmware update's record of the type may replace the instrument's
// section; empty for a type that is no part of a firmware update.
QString UpdateOverwrite(int type) {
  // The returned text becomes the record's overwrite rule; an empty result makes
  // FirmwareUpdateRecords drop the record.
  switch (type) {
    case 1: case 2: case 3: case 4: case 5:  // firmware code of chips 0 to 4
    case 8:                                  // display fonts
    case 16:                                 // graphics
    case 29:                                 // terrain index
    case 19: case 20: case 21: case 22: case 23:  // boot loaders
    case 32:                                      // boot parameters
    case 40:                                      // bus configuration
      return QStringLiteral("ON_VS_CHANGE");
    case 12:  // firmware version
    case 34:  // magnetometer firmware version
      return QStringLiteral("TRUE");
    default:
      return {};
  }
}

}  // namespace

std::vector<DatamapEntry> ReadDatamap(const ChipModel& chip, const QByteArray& flash) {
  // The flash must reach the count word in the datamap's first two bytes.
  const qsizetype map = qsizetype(chip.datamapStart) * kBlockBytes;
  // An erased or overwritten count reads no further than the datamap's blocks.
  const qsizetype room = (std::min(qsizetype(chip.datamapBlocks) * kBlockBytes, flash.size() - map) - 2) / kEntryBytes;
  // A count above room, such as an erased 0xFFFF, is cut down to room; a room below zero gives no
  // entries.
  std::vector<DatamapEntry> entries(size_t(std::clamp<qsizetype>(Word(flash, map), 0, std::max<qsizetype>(room, 0))));
  for (size_t i = 0; i < entries.size(); ++i) {
    // Entry i starts after the two count bytes, so entry 1 of a datamap at byte 256 sits at 268.
    const qsizetype at = map + 2 + qsizetype(i) * kEntryBytes;
    entries[i] = {Word(flash, at), {Word(flash, at + 2), Word(flash, at + 4), Word(flash, at + 6), Word(flash, at + 8)}, at};
  }
  return entries;
}

std::vector<PackageRecord> InstrumentRecords(const InstrumentModel& instrument) {
  std::vector<PackageRecord> records;
  // A chip without a flash image, or a flash image without a chip, is skipped.
  for (size_t c = 0; c < instrument.chips.size() && c < instrument.flash.size(); ++c) {
    const ChipModel& chip = instrument.chips[c];
    if (!chip.present) continue;
    const QByteArray& flash = instrument.flash[c];
    for (const DatamapEntry& e : ReadDatamap(chip, flash)) {
      PackageRecord r;
      r.sectionId = e.type;
      r.sectionName = QStringLiteral("Section %1").arg(e.type);
      // Chip numbers in records count from 1.
      r.whichChip = int(c) + 1;
      if (IsNType(e.type)) {
        r.marker = 'N';
        r.values = e.values;
      } else {
        // For block sections the values are version, starting block and block count; the fourth
        // value is not carried.
        r.versionNumber = e.values[0];
        r.startingBlock = e.values[1];
        r.numberOfBlocks = e.values[2];
        // One upper-case hex line per block; blocks past the end of the flash give short or empty
        // lines.
        for (int b = 0; b < r.numberOfBlocks; ++b)
          r.hexLines << flash.mid((qsizetype(r.startingBlock) + b) * kBlockBytes, kBlockBytes).toHex().toUpper();
      }
      records.push_back(r);
    }
  }
  // The stable sort keeps chip order, then datamap order, among records of the same type.
  std::stable_sort(records.begin(), records.end(),
                   [](const PackageRecord& a, const PackageRecord& b) { return a.sectionId < b.sectionId; });
  return records;
}

std::vector<PackageRecord> FirmwareUpdateRecords(const InstrumentModel& instrument) {
  std::vector<PackageRecord> records = InstrumentRecords(instrument);
  // Removing first and assigning afterwards leaves every kept record with a non-empty rule.
  std::erase_if(records, [](const PackageRecord& r) { return UpdateOverwrite(r.sectionId).isEmpty(); });
  for (PackageRecord& r : records) r.overwriteExisting = UpdateOverwrite(r.sectionId);
  return records;
}

PackageWriter PackageOf(int productId, const QString& typeLine, const std::vector<PackageRecord>& records,
                        int fileVersion) {
  PackageWriter writer(fileVersion, productId, typeLine);
  // Records go in as given; nothing here sorts or filters them.
  for (const PackageRecord& r : records) writer.Add(r);
  return writer;
}

}  // namespace orvane::sim
