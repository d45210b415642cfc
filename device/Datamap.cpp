#include "device/Datamap.h"

#include "device/SectionTypes.h"

namespace orvane {

double DecodeInclination(int value) {
  const double degrees = value / 256.0;
  return degrees >= 128 ? degrees - 256 : degrees;
}

QStringList MissingIdentity(const ChipImages& chips) {
  bool productType = false, serial = false, version = false;
  for (const ChipImage& chip : chips) {
    if (!chip.present) continue;
    for (const SectionRecord& s : chip.sections) {
      // An entry's values 2 and 3 are kept as the section's version and start.
      if (s.sectionType == 17) {
        productType = productType || s.version / 16 > 0;
        serial = serial || (s.version % 16) * 65536 + s.startBlock > 0;
      }
      version = version || s.sectionType == kVersionRecordType;
    }
  }
  QStringList missing;
  if (!productType) missing << QStringLiteral("a product type");
  if (!serial) missing << QStringLiteral("a serial number");
  if (!version) missing << QStringLiteral("a firmware version");
  return missing;
}

}  // namespace orvane
