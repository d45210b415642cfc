// Orvane Support: the desktop program.
#include <QApplication>

#include "gui/Application.h"
#include "gui/WindowFont.h"

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane Support"));
  orvane::UseWindowFont();
  orvane::Application app;
  if (!app.Start()) return 1;
  return QApplication::exec();
}
