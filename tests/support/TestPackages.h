// Packages for tests, built from a simulated instrument: every datamap entry
// of every chip becomes a record ("N" for the entries without blocks, "W"
// with the flash contents otherwise), in ascending type order as backups
// are written; a test then edits the records it is about.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "sim/Model.h"
#include "transfer/PackageFile.h"

namespace orvane::test {

using Records = std::vector<PackageRecord>;

// The records of the instrument's flash.
Records InstrumentRecords(const sim::InstrumentModel& instrument);

struct PackageSpec {
  QString typeLine = kTypeUpgrade;
  int fileVersion = kPackageFileVersion;
  int productId = -1;  // -1: the instrument's product type
  std::function<void(Records&)> edit;
};

// Writes the instrument's package to path; returns path.
QString WritePackage(const QString& path, const sim::InstrumentModel& instrument, const PackageSpec& spec = {});

// The first record of the type (on the chip, counted from 1, when given);
// null when there is none.
PackageRecord* FindRecord(Records& records, int type, int whichChip = 0);
// The version entry (type 12) set to the version given as the datamap
// stores it: release kind in bits 6-7 of the third value.
void SetVersionRecord(Records& records, int major, int minor, int kind, int build, int revision);
// Drops every record of the type.
void RemoveRecords(Records& records, int type);

// Gives the first datamap entry of the type on the chip (an index) these
// values (value 2 to value 5 of the entry); for a test that needs the
// instrument to hold another version or place than its preset.
void SetDatamapEntry(sim::InstrumentModel& instrument, int chip, int type, const std::array<int, 4>& values);

}  // namespace orvane::test
