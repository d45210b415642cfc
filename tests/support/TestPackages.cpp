#include "support/TestPackages.h"

#include <algorithm>

namespace orvane::test {

namespace {

void PutWord(QByteArray& bytes, qsizetype at, int value) {
  bytes[at] = char(value >> 8 & 0xFF);
  bytes[at + 1] = char(value & 0xFF);
}

}  // namespace

QString WritePackage(const QString& path, const sim::InstrumentModel& instrument, const PackageSpec& spec) {
  Records records = sim::InstrumentRecords(instrument);
  if (spec.edit) spec.edit(records);
  QString error;
  if (!sim::PackageOf(spec.productId < 0 ? instrument.productType : spec.productId, spec.typeLine, records,
                      spec.fileVersion)
           .Save(path, &error))
    qFatal("test package %s: %s", qPrintable(path), qPrintable(error));
  return path;
}

PackageRecord* FindRecord(Records& records, int type, int whichChip) {
  const auto it = std::find_if(records.begin(), records.end(), [&](const PackageRecord& r) {
    return r.sectionId == type && (whichChip == 0 || r.whichChip == whichChip);
  });
  return it == records.end() ? nullptr : &*it;
}

void SetVersionRecord(Records& records, int major, int minor, int kind, int build, int revision) {
  PackageRecord* version = FindRecord(records, 12);
  if (!version) qFatal("test package without a version record");
  const int kindBits = kind == 0 ? 0 : kind + 4;
  version->values = {major, minor, kindBits << 6 | build, revision};
}

void RemoveRecords(Records& records, int type) {
  std::erase_if(records, [type](const PackageRecord& r) { return r.sectionId == type; });
}

void SetDatamapEntry(sim::InstrumentModel& instrument, int chip, int type, const std::array<int, 4>& values) {
  QByteArray& flash = instrument.flash[size_t(chip)];
  for (const sim::DatamapEntry& e : sim::ReadDatamap(instrument.chips[size_t(chip)], flash)) {
    if (e.type != type) continue;
    for (int v = 0; v < 4; ++v) PutWord(flash, e.offset + 2 + 2 * v, values[size_t(v)]);
    return;
  }
  qFatal("no datamap entry of type %d on chip %d", type, chip);
}

}  // namespace orvane::test
