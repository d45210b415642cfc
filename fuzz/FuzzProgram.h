// A Program for the fuzz targets: a user who answers every question with the
// safe answer, a fixed machine and no debug log.
#pragma once

#include "platform/Clock.h"
#include "platform/System.h"
#include "platform/Ui.h"
#include "shell/Program.h"

namespace orvane::fuzz {

// Answers every dialog at once with no choice or a refusal, so no run waits for a person.
class QuietUi : public Ui {
 public:
  // A box whose only button is Ok gets Ok; any other set of buttons gets No.
  int MessageBox(const QString&, int style, const QString&) override {
    return (style & Mb::ButtonMask) == Mb::Ok ? MbAnswer::Ok : MbAnswer::No;
  }
  // An empty path: no file chosen, so nothing is opened or written.
  QString OpenFileDialog(const FileDialogRequest&) override { return {}; }
  QString SaveFileDialog(const FileDialogRequest&) override { return {}; }
  QString BrowseForFolder(const QString&, const QString&) override { return {}; }
  std::optional<QString> HexEntry(const QString&) override { return std::nullopt; }
  std::optional<QString> InputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
  void ShowLogPlot(const QString&) override {}
  void SetCommStatus(const QString&) override {}
  void SetPortLabel(const QString&, const QString&) override {}
  void OpenTextFile(const QString&) override {}
  void OpenUrl(const QString&) override {}
  void OpenHelp(const QString&) override {}
  void ShowVersionText(const QString&, bool) override {}
  void OpenProgressWindow(const ProgressWindowFlags&, const QString&) override {}
  void SetProgressCaption(const QString&) override {}
  void SetProgressStatus(const QString&) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressValue(int) override {}
  void SetProgressRate(const QString&) override {}
  void DisableProgressWindow() override {}
  void CloseProgressWindow() override {}
  // Leaves the entries and the flag exactly as the caller passed them.
  void ChooseDatamapEntries(QVector<DatamapEntryChoice>&, bool&) override {}
};

// Gives the same answers on every call, so a crashing input repeats.
class FixedSystem : public System {
 public:
  int BatterySeconds() override { return -1; }
  // The same screen size SettingsFileFuzz passes to the settings reader.
  QSize ScreenSizeTwips() override { return {19200, 10800}; }
  // A decimal comma, like the separators DatalogFuzz writes with.
  QChar DecimalSeparator() override { return QLatin1Char(','); }
  QString ExecutableName() override { return QStringLiteral("orvane-fuzz"); }
  QString ExecutableFolder() override { return QStringLiteral("/nonexistent/"); }
  ExecutableVersion Version() override { return {1, 0, 0}; }
  QStringList SetScreenSaverAndSleep(bool) override { return {}; }
};

// One program for the whole run; targets reset what they change.
inline Program& TheProgram() {
  // Declared before program, so these are destroyed after it and outlive every use the program
  // makes of them.
  static QuietUi ui;
  static FixedSystem system;
  static SteadyClock clock;
  static Program program(ui, system, clock);
  return program;
}

}  // namespace orvane::fuzz
