// A Program on a fixed machine, with its own program folder (a copy of the
// shipped data) and data folder in a scratch directory.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "platform/ScriptedUi.h"
#include "shell/Program.h"

namespace orvane::test {

class FixedSystem : public System {
 public:
  int batterySeconds = -1;
  QSize screen{19200, 10800};
  QChar decimalSeparator = QLatin1Char('.');
  QString executableName = QStringLiteral("orvane-support");
  QString executableFolder;
  QStringList screenSaverCalls;  // "off" / "on"

  int BatterySeconds() override { return batterySeconds; }
  QSize ScreenSizeTwips() override { return screen; }
  QChar DecimalSeparator() override { return decimalSeparator; }
  QString ExecutableName() override { return executableName; }
  QString ExecutableFolder() override { return executableFolder; }
  ExecutableVersion Version() override { return {1, 0, 0}; }
  QStringList SetScreenSaverAndSleep(bool allowed) override {
    screenSaverCalls << (allowed ? QStringLiteral("on") : QStringLiteral("off"));
    return {};
  }
};

// Sets APPDATA to a scratch folder and fills a program folder with data/.
class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  QString programFolder() const { return root_.path() + QStringLiteral("/program/"); }
  QString appData() const { return root_.path() + QStringLiteral("/appdata/"); }
  QString dataFolder() const { return appData() + QStringLiteral("Orvane Support/"); }

 private:
  QTemporaryDir root_;
  QByteArray oldAppData_;
};

struct TestProgram {
  TestProgram();
  TestEnvironment env;
  ScriptedUi ui;
  FixedSystem system;
  SteadyClock clock;
  std::unique_ptr<Program> program;
};

// The settings file is 37 lines long (format version 18).
constexpr int kSettingsFileLines = 37;

// The main window's list index of the first product of that type, -1 if none.
int IndexOfProductType(const Program& program, int type);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

}  // namespace orvane::test
