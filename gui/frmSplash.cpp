/*
 * Shows a fixed-size, frameless splash window. paintEvent fills a black frame with a dark
 * blue-to-black gradient, and two centred labels sit over it. The window accepts itself after
 * showMs, or at the first mouse press or double-click.
 */
#include "gui/frmSplash.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "gui/Twips.h"
#include "gui/WindowFont.h"

namespace orvane {

frmSplash::frmSplash(int showMs, QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Splash Form"));
  setFixedSize(Twips(9000), Twips(4740));
  // The two lines are labels on the painted sky, so they are measured like every other text.
  const auto line = [this](const QString& text, QFont font, QRect place) {
    auto* label = new QLabel(text, this);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(230, 230, 230);"));
    label->setGeometry(place);
  };
  line(QStringLiteral("Orvane Avionics"), WindowFont(30, true), rect().adjusted(0, 0, 0, -60));
  line(QStringLiteral("Product Support Program"), WindowFont(14), rect().adjusted(0, 80, 0, 0));
  // With the dialog as the context, the timed accept is dropped if the window is destroyed first.
  QTimer::singleShot(showMs, this, &QDialog::accept);
}

void frmSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0, QColor(10, 30, 70));
  sky.setColorAt(1, Qt::black);
  // The 8-pixel inset leaves a black border around the gradient.
  p.fillRect(rect().adjusted(8, 8, -8, -8), sky);
}

void frmSplash::mousePressEvent(QMouseEvent*) { accept(); }
void frmSplash::mouseDoubleClickEvent(QMouseEvent*) { accept(); }

}  // namespace orvane
