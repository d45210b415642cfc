#include "gui/frmSplash.h"

#include <QPainter>
#include <QTimer>

#include "gui/Twips.h"

namespace orvane {

frmSplash::frmSplash(int showMs, QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Splash Form"));
  setFixedSize(Twips(9000), Twips(4740));
  QTimer::singleShot(showMs, this, &QDialog::accept);
}

void frmSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0, QColor(10, 30, 70));
  sky.setColorAt(1, Qt::black);
  p.fillRect(rect().adjusted(8, 8, -8, -8), sky);
  p.setPen(QColor(230, 230, 230));
  QFont title(QStringLiteral("Arial"), 30, QFont::Bold);
  p.setFont(title);
  p.drawText(rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, QStringLiteral("Orvane Avionics"));
  p.setFont(QFont(QStringLiteral("Arial"), 14));
  p.drawText(rect().adjusted(0, 80, 0, 0), Qt::AlignCenter, QStringLiteral("Product Support Program"));
}

void frmSplash::mousePressEvent(QMouseEvent*) { accept(); }
void frmSplash::mouseDoubleClickEvent(QMouseEvent*) { accept(); }

}  // namespace orvane
