/*
 * Reads settings and identity out of the chips' datamap entries. IdentityOf collects, per identity
 * type, the four 16-bit values of the last matching entry across the present chips and turns them
 * into five texts, of which MissingIdentity checks the first three.
 */
#include "device/Datamap.h"

#include "device/FirmwareVersion.h"
#include "device/SectionTypes.h"

namespace orvane {

double DecodeInclination(int value) {
  const double degrees = value / 256.0;
  // Degrees in 1/256 as a signed 16-bit value: 0xFF00 is 255.0, read as -1.0; 0x1A00 is 26.0.
  return degrees >= 128 ? degrees - 256 : degrees;
}

InstrumentIdentity IdentityOf(const ChipImages& chips) {
  std::array<std::optional<std::array<int, 4>>, kIdentityTypes.size()> entries;  // as kIdentityTypes
  for (const ChipImage& chip : chips) {
    if (!chip.present) continue;
    // Later matches overwrite earlier ones, so the last chip and entry of a type win.
    for (const SectionRecord& s : chip.sections)
      for (size_t t = 0; t < kIdentityTypes.size(); ++t)
        if (s.sectionType == kIdentityTypes[t])
          entries[t] = std::array{s.version & 0xFFFF, s.startBlock & 0xFFFF, s.blockTotal & 0xFFFF, s.sectionCrc & 0xFFFF};
  }
  // Zero or negative numbers read as missing, which MissingIdentity then reports.
  const auto number = [](int n) { return n > 0 ? QString::number(n) : QString(); };
  // An identity entry's values 1 and 2 hold the product type (high twelve
  // bits of value 1) and a 20-bit serial number.
  const auto serial = [&number](const std::optional<std::array<int, 4>>& e) {
    // E.g. values 0x1235 and 0x0042: product type 0x123 = 291, serial 5 * 65536 + 66 = 327746.
    return e ? number((*e)[0] % 16 * 65536 + (*e)[1]) : QString();
  };
  const auto version = [](const std::optional<std::array<int, 4>>& e) {
    return e ? FormatVersion(VersionFromValues((*e)[0], (*e)[1], (*e)[2], (*e)[3])) : QString();
  };
  const auto& [v, id, edcV, edcId] = entries;
  QString edcIdentity;
  // The magnetometer identity is shown only when its first or second value is above 0.
  if (edcId && ((*edcId)[0] > 0 || (*edcId)[1] > 0))
    edcIdentity = QStringLiteral("type %1 S/N %2").arg((*edcId)[0] / 16).arg((*edcId)[0] % 16 * 65536 + (*edcId)[1]);
  return {IdentityItem{kIdentityRecordType, QStringLiteral("product type"), id ? number((*id)[0] / 16) : QString(), id},
          IdentityItem{kIdentityRecordType, QStringLiteral("serial number"), serial(id), id},
          IdentityItem{kVersionRecordType, QStringLiteral("firmware version"), version(v), v},
          IdentityItem{kEdcVersionType, QStringLiteral("magnetometer firmware version"), version(edcV), edcV},
          IdentityItem{kEdcIdentityType, QStringLiteral("magnetometer product type and serial number"), edcIdentity,
                       edcId}};
}

QStringList MissingIdentity(const ChipImages& chips) {
  const InstrumentIdentity identity = IdentityOf(chips);
  QStringList missing;
  for (int i = 0; i < 3; ++i)
    if (identity[i].value.isEmpty()) missing << QStringLiteral("a ") + identity[i].what;
  return missing;
}

}  // namespace orvane
