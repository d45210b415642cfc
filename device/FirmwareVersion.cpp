/*
 * Unpacks stored firmware version values and prints them.
 */
#include "device/FirmwareVersion.h"

namespace orvane {

FirmwareVersion VersionFromValues(int major, int minor, int kindAndBuild, int revision) {
  // (k - 4) mod 4 with the sign of the dividend maps kind 0 to 0 and 1..3 to -3..-1.
  const int kind = ((kindAndBuild >> 6) & 3) - 4;
  // E.g. kindAndBuild 0xC2: bits 7..6 are 3, 3 - 4 = -1, so RC, build 2.
  return {major, minor, kind % 4, kindAndBuild & 63, revision};
}

QString FormatVersion(const FirmwareVersion& version) {
  QString kind;
  // Kinds other than -3 to -1 print no letter before the build.
  switch (version.releaseKind) {
    case -3: kind = QStringLiteral("A"); break;
    case -2: kind = QStringLiteral("B"); break;
    case -1: kind = QStringLiteral("RC"); break;
    default: break;
  }
  return QString::number(version.major) + QLatin1Char('.') + QString::number(version.minor) + QLatin1Char('.') +
         kind + QString::number(version.build) + QLatin1Char('.') + QString::number(version.revision);
}

}  // namespace orvane
