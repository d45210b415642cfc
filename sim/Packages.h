// Packages (.efs) made from a simulated instrument's flash: every datamap
// entry as a record, or only what a maker's firmware update of the
// instrument carries.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

#include "sim/Model.h"
#include "transfer/PackageFile.h"

namespace orvane::sim {

// One entry of a chip's datamap: its type, its four values, and the offset
// in the chip's flash where the entry (its type word) sits.
struct DatamapEntry {
  int type = 0;
  std::array<int, 4> values{};
  qsizetype offset = 0;
};

std::vector<DatamapEntry> ReadDatamap(const ChipModel& chip, const QByteArray& flash);

// Every datamap entry of every present chip: "N" records for the entries
// without blocks, "W" records with the flash contents otherwise; in
// ascending type order, as backups are written.
std::vector<PackageRecord> InstrumentRecords(const InstrumentModel& instrument);

// The part of those a maker's firmware update carries: firmware code and the
// tables that come with it (graphics, fonts, terrain index), replaced where
// the instrument's are older; the boot loaders, boot parameters and bus
// configuration, which an upload replaces only by newer ones; the version
// entries. Nothing that belongs to one unit: identities, calibrations,
// settings, checklists, lockdown record, data log, airspeed and inclination.
std::vector<PackageRecord> FirmwareUpdateRecords(const InstrumentModel& instrument);

// The records as a package of the product, of the given file version.
PackageWriter PackageOf(int productId, const QString& typeLine, const std::vector<PackageRecord>& records,
                        int fileVersion = kPackageFileVersion);

}  // namespace orvane::sim
