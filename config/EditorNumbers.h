// Numbers as the settings editors' text boxes hold them: what counts as a
// number there, and how the editors write numbers back.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

// The value of a box's text: a decimal number, with a point or a comma before
// its fraction and blanks around it allowed, in plain or exponent notation.
// Nothing for any other text, and for a number too large for a double.
std::optional<double> ParseEditorNumber(const QString& text);

// A number with up to 15 significant digits, as the editors write values
// into their boxes ("51.4444444444444", "65.579").
QString EditorNumberText(double value);

// The number rounded to a whole one, halves to the even neighbour ("2" for
// 2.5, "4" for 3.5), as the unit boxes show it.
QString RoundedNumberText(double value);

}  // namespace orvane
