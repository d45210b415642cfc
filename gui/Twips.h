// Window layouts are given in twips; fifteen make one pixel.
#pragma once

#include <QRect>

namespace orvane {

constexpr int Twips(int twips) { return twips / 15; }
inline QRect TwipsRect(int left, int top, int width, int height) {
  return {Twips(left), Twips(top), Twips(width), Twips(height)};
}

}  // namespace orvane
