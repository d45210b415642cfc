// Turning a chip's datamap into its section list, and the values some entries
// carry about the instrument (version, identity, airspeed colours,
// inclination); reading the instrument's lockdown record.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <array>
#include <optional>

#include "device/ChipImage.h"
#include "oem/LockdownRecord.h"

namespace orvane {

class Program;

constexpr int kMaxValidSectionType = 150;

// Entries whose four values carry settings: the airspeed colour limits (type
// 13: Vne, Vno, Vfe, Vs1; type 14: Vso), each a speed in sixteenths of a
// metre per second above a four-bit colour code, and the magnetic inclination
// (type 15: degrees in 1/256, two's complement, in its first value).
constexpr int kAirspeedConfig1Type = 13;
constexpr int kAirspeedConfig2Type = 14;
constexpr int kInclinationType = 15;

// The inclination in degrees that an entry's first value stands for.
double DecodeInclination(int value);

// Takes in an entry of type 13, 14 or 15 (values 2 to 5; other types are left
// alone): the link notes what the instrument holds, and the program-wide
// airspeed limits and inclination follow it on the window's thread, which
// owns them.
void LearnInstrumentConstants(Program& program, int type, const std::array<int, 4>& values);

// Decodes hex into chip's section list. A bad datamap (a type above 150)
// leaves the list empty: tolerant decoding only notes it, otherwise the user
// is told.
void ParseChipDatamap(Program& program, const QByteArray& hex, int chip, bool tolerant);

// What the chips' datamaps no longer say about the instrument, one text each
// ("a product type", "a serial number", "a firmware version"): its identity
// entry (type 17) with a product type and a serial number, and its version
// entry (type 12). The chips as the last connection read them, or as the last
// upload wrote them.
QStringList MissingIdentity(const ChipImages& chips);

struct LockdownSection {
  int sectionVersion = 0;
  LockdownFields fields;
};
// Reads the first lockdown section of the connected instrument (from the
// block cache, reading blocks not yet there). Nothing when there is none or a
// block could not be read (the operation is then aborted).
std::optional<LockdownSection> ReadLockdownSection(Program& program);

}  // namespace orvane
