// The magnetic inclination as an EFIS holds it: degrees as a signed 16-bit
// number with eight fraction bits in the first value of its datamap entry,
// whose lowest bit says the instrument has not been given one yet; and the
// rules of the editor's degrees box.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

// The entry value for the degrees (bit 0 clear); nothing when they do not fit
// the entry, which holds -128 to just under +128 degrees.
std::optional<int> EncodeInclination(double degrees);
constexpr int kInclinationNotProgrammedFlag = 1;

// Why the degrees cannot be sent (they lie outside -90 to +90, where every
// inclination lies); nothing when they can.
std::optional<QString> InclinationRangeError(double degrees);

// The degrees box as it is left: a text that is no number becomes "0", a
// longer one is cut to its first ten characters.
QString NormalisedDegreesText(const QString& text);

}  // namespace orvane
