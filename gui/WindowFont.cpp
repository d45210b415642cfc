#include "gui/WindowFont.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

namespace orvane {

QFont WindowFont(double points, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

void UseWindowFont() { QApplication::setFont(WindowFont()); }

QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
  QString wrapped, line;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      wrapped += line + QLatin1Char('\n');
      line = word;
    } else {
      line = longer;
    }
  }
  return wrapped + line;
}

void SetTextWithToolTip(QLabel* label, const QString& text) {
  label->setText(text);
  const QRect box = label->contentsRect();
  const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
  const QRect need = label->fontMetrics().boundingRect(box, flags, text);
  label->setToolTip(box.contains(need) ? QString() : text);
}

void SetTextWithToolTip(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  // The frame and the line edit's own margins take a few pixels on each side.
  constexpr int kFrameAndMarginsPx = 8;
  const bool fits = edit->fontMetrics().horizontalAdvance(text) <= edit->width() - kFrameAndMarginsPx;
  edit->setToolTip(fits ? QString() : text);
}

}  // namespace orvane
