// What a chip's datamap says: the highest valid section type, the entries
// that carry settings, and what the section lists say about the instrument.
#pragma once

#include <QStringList>
#include <array>
#include <optional>

#include "device/ChipImage.h"

namespace orvane {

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

// One thing the datamap entries say about the instrument, as it reads them
// back (each value 16 bits; the last entry of a type counts, as the link
// learns it): its value as text, empty when no entry says it, and the four
// values of the entry it comes from.
struct IdentityItem {
  int type = 0;  // the entry's section type
  QString what;  // "serial number"
  QString value;
  std::optional<std::array<int, 4>> entry;
};
// Product type, serial number, firmware version, the magnetometer's firmware
// version and its product type and serial number.
using InstrumentIdentity = std::array<IdentityItem, 5>;
constexpr int kProductTypeItem = 0;
InstrumentIdentity IdentityOf(const ChipImages& chips);

// What the chips' datamaps no longer say about the instrument, one text each
// ("a product type", "a serial number", "a firmware version"): its identity
// entry (type 17) with a product type and a serial number, and its version
// entry (type 12). The chips as the last connection read them, or as the last
// upload wrote them.
QStringList MissingIdentity(const ChipImages& chips);

}  // namespace orvane
