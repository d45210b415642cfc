// Orvane Support: the desktop program.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "gui/Application.h"
#include "gui/WindowFont.h"

namespace {

// --help and --version are answered before any window system is touched, so
// they work without a display. False when the program is not to start.
bool StartWindow(int argc, char** argv, int& status) {
  // Only one QCoreApplication may exist at a time, so this one has to be destroyed when the
  // function returns, before main builds its QApplication.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The Product Support Program: detects the firmware of avionics instruments on a serial port, backs up and\n"
      "restores their memory, and more, in one window with a product list, an action list and a \"Go\" button.\n"
      "Settings, debug logs and the port map live in ~/.local/share/Orvane Support/. Serial ports are known by the\n"
      "numbers 1 to 99; 'orvane-cli ports' lists them and maps a device to a number."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  // parse() hands errors back instead of ending the process, so the message gets the program's own
  // prefix and the exit status is 2.
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "orvane-support: %s\n", parser.errorText().toLocal8Bit().constData());
    status = 2;
    return false;
  }
  if (parser.isSet(help) || parser.isSet(version)) {
    // When both options are given, help wins.
    std::fputs((parser.isSet(help) ? parser.helpText()
                                   : QStringLiteral("orvane-support ") + QStringLiteral(ORVANE_VERSION) + '\n')
                   .toLocal8Bit()
                   .constData(),
               stdout);
    status = 0;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  // StartWindow sets status only when it returns false: 0 after help or version, 2 after a bad
  // command line.
  if (!StartWindow(argc, argv, status)) return status;
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane Support"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  // The font is set after QApplication exists and before any window of orvane::Application is
  // built.
  orvane::UseWindowFont();
  orvane::Application app;
  // A failed start exits with 1 and never enters the event loop.
  if (!app.Start()) return 1;
  return QApplication::exec();
}
