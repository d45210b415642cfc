/*
 * Turns degrees into the datamap entry value, refuses degrees outside the editor's ±90 range, and
 * tidies the degrees box text. EncodeInclination checks only that the value fits the 16-bit entry.
 */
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
constexpr double kLargestInclination = 90;

}  // namespace

std::optional<int> EncodeInclination(double degrees) {
  const double n = std::nearbyint(degrees * kFractionSteps);
  if (!(n >= kSmallestValue && n <= kLargestValue)) return std::nullopt;
  // Negative values wrap to the unsigned 16-bit form, so -10 degrees gives -2560 steps, which
  // becomes 62976. The modulo keeps a tiny negative such as -0.001 degrees, which rounds to 0
  // steps, at 0 rather than 65536.
  const int value = degrees >= 0 ? int(n) : (int(n) + kWordValues) % kWordValues;
  return value & ~kInclinationNotProgrammedFlag;
}

std::optional<QString> InclinationRangeError(double degrees) {
  // The field would take up to 128 degrees, but the field's angle, down
  // from the horizon, is no inclination beyond the vertical.
  if (degrees >= -kLargestInclination && degrees <= kLargestInclination) return std::nullopt;
  return QStringLiteral("A magnetic inclination of ") + EditorNumberText(degrees) +
         QStringLiteral(" degrees cannot be sent: an inclination lies between -90 and +90 degrees.");
}

QString NormalisedDegreesText(const QString& text) {
  if (!ParseEditorNumber(text)) return QStringLiteral("0");
  // "123456789e5" is a number, but its first ten characters "123456789e" are not, so the box gets
  // "0".
  const QString kept = text.left(kLongestDegreesText);
  return ParseEditorNumber(kept) ? kept : QStringLiteral("0");
}

}  // namespace orvane
