// The machine as the desktop program sees it: Linux services plus the screen.
#pragma once

#include <QGuiApplication>
#include <QScreen>

#include "platform/LinuxSystem.h"

namespace orvane {

class DesktopSystem : public LinuxSystem {
 public:
  QSize ScreenSizeTwips() override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() * kTwipsPerPixel : QSize();
  }

  static constexpr int kTwipsPerPixel = 15;
};

}  // namespace orvane
