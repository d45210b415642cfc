// Firmware versions as instruments and packages carry them: five numbers, of
// which the release kind comes packed with the build number in one value.
#pragma once

#include <QString>

namespace orvane {

struct FirmwareVersion {
  int major = 0;
  int minor = 0;
  int releaseKind = 0;  // 0 release, -3 "A", -2 "B", -1 "RC"
  int build = 0;
  int revision = 0;
  bool operator==(const FirmwareVersion&) const = default;
};

// Builds a version from the stored values: bits 7..6 of kindAndBuild give the
// release kind (0 -> 0, 1 -> -3, 2 -> -2, 3 -> -1), bits 5..0 the build.
FirmwareVersion VersionFromValues(int major, int minor, int kindAndBuild, int revision);

// "5.4.RC2.1", "5.4.2.1".
QString FormatVersion(const FirmwareVersion& version);

}  // namespace orvane
