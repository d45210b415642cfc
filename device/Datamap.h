// Turning a chip's datamap into its section list, and the values some entries
// carry about the instrument (version, identity, airspeed colours,
// inclination); reading the instrument's lockdown record.
#pragma once

#include <QByteArray>
#include <optional>

#include "oem/LockdownRecord.h"

namespace orvane {

class Program;

constexpr int kMaxValidSectionType = 150;

// Decodes hex into chip's section list. A bad datamap (a type above 150)
// leaves the list empty: tolerant decoding only notes it, otherwise the user
// is told.
void ParseChipDatamap(Program& program, const QByteArray& hex, int chip, bool tolerant);

struct LockdownSection {
  int sectionVersion = 0;
  LockdownFields fields;
};
// Reads the first lockdown section of the connected instrument (from the
// block cache, reading blocks not yet there). Nothing when there is none or a
// block could not be read (the operation is then aborted).
std::optional<LockdownSection> ReadLockdownSection(Program& program);

}  // namespace orvane
