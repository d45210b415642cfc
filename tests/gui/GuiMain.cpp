// The window tests need a full QApplication; they run on the offscreen platform,
// with the font the program uses.
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/WindowFont.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  orvane::UseWindowFont();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
