#include "config/EditorNumbers.h"

#include <QLocale>
#include <cmath>

namespace orvane {

std::optional<double> ParseEditorNumber(const QString& text) {
  QString number = text.trimmed();
  // Boxes that hold one number have no thousands: a comma is a decimal comma.
  number.replace(QLatin1Char(','), QLatin1Char('.'));
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double value = c.toDouble(number, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString EditorNumberText(double value) { return QString::number(value, 'g', 15); }

QString RoundedNumberText(double value) {
  // nearbyint rounds halves to even in the default rounding mode; adding 0
  // turns a negative zero into "0".
  return QString::number(std::nearbyint(value) + 0.0, 'f', 0);
}

}  // namespace orvane
