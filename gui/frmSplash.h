// The splash window of the start: closes itself after two seconds or on a click.
#pragma once

#include <QDialog>

namespace orvane {

constexpr int kSplashMs = 2000;

class frmSplash : public QDialog {
  Q_OBJECT

 public:
  explicit frmSplash(int showMs = kSplashMs, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace orvane
