#include "gui/WindowFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

#include "shell/Catalogue.h"

namespace orvane {

QFont WindowFont(double points, bool bold) {
  QFont font;
  // Liberation Sans has no non-breaking hyphen (ShownText puts it in product
  // names): DejaVu Sans draws that one.
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QString ShownText(const QString& text) {
  // A product name standing as a word: not inside a path, a file name
  // ("EMS-R4_sn1234_backup...") or a longer name.
  static const QRegularExpression kHyphenatedName = [] {
    QStringList names = ProductNames().filter(QStringLiteral("-"));
    // The longest first, so "EFIS-R4A" is taken whole rather than as "EFIS-R4".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (QString& name : names) name = QRegularExpression::escape(name);
    return QRegularExpression(QStringLiteral("(?<![\\w/\\\\.-])(") + names.join(QLatin1Char('|')) +
                              QStringLiteral(")(?![\\w-]|\\.\\w)"));
  }();
  QString shown = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QRegularExpressionMatch& name : kHyphenatedName.globalMatch(QString(shown)))
    for (qsizetype i = name.capturedStart(); i < name.capturedEnd(); ++i)
      if (shown[i] == QLatin1Char('-')) shown[i] = kNonBreakingHyphen;
  return shown;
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

int CaptionWidth(const QString& caption) {
  // Room for a close, a minimise and a maximise button and the margins.
  constexpr int kTitleBarButtonsPx = 96;
  int widest = 0;
  for (QFont font : {QApplication::font(), QFontDatabase::systemFont(QFontDatabase::TitleFont)}) {
    font.setBold(true);
    widest = std::max(widest, QFontMetrics(font).horizontalAdvance(caption));
  }
  return widest + kTitleBarButtonsPx;
}

void MakeRoomForCaption(QWidget* window) {
  const int width = CaptionWidth(window->windowTitle());
  if (window->width() >= width) return;
  // A larger minimum raises a fixed maximum with it.
  window->setMinimumWidth(width);
  window->resize(width, window->height());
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
