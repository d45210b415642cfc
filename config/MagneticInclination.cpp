#include "config/MagneticInclination.h"

#include <cmath>

#include "config/EditorNumbers.h"

namespace orvane {

namespace {

constexpr double kFractionSteps = 256;
constexpr int kSmallestValue = -32768;
constexpr int kLargestValue = 32767;
constexpr int kWordValues = 65536;
constexpr int kLongestDegreesText = 10;

}  // namespace

std::optional<int> EncodeInclination(double degrees) {
  const double n = std::nearbyint(degrees * kFractionSteps);
  if (!(n >= kSmallestValue && n <= kLargestValue)) return std::nullopt;
  const int value = degrees >= 0 ? int(n) : (int(n) + kWordValues) % kWordValues;
  return value & ~kInclinationNotProgrammedFlag;
}

std::optional<QString> InclinationRangeError(double degrees) {
  if (EncodeInclination(degrees)) return std::nullopt;
  return QStringLiteral("A magnetic inclination of ") + EditorNumberText(degrees) +
         QStringLiteral(" degrees cannot be sent: the EFIS holds values from -128 to just under +128 degrees.");
}

QString NormalisedDegreesText(const QString& text) {
  if (!ParseEditorNumber(text)) return QStringLiteral("0");
  const QString kept = text.left(kLongestDegreesText);
  return ParseEditorNumber(kept) ? kept : QStringLiteral("0");
}

}  // namespace orvane
