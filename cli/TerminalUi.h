// The terminal as a user: every prompt is printed with its title, text and
// buttons; answers are read line by line from standard input (yes, no, ok,
// cancel, or a path). At the end of input the safe answer is taken.
#pragma once

#include <QMutex>
#include <QTextStream>
#include <cstdio>

#include "platform/Ui.h"

namespace orvane {

class TerminalUi : public Ui {
 public:
  // Questions go to out, answers come from in (the terminal by default).
  explicit TerminalUi(FILE* in = stdin, FILE* out = stdout);

  int MessageBox(const QString& text, int style, const QString& title) override;
  QString OpenFileDialog(const FileDialogRequest& request) override;
  QString SaveFileDialog(const FileDialogRequest& request) override;
  QString BrowseForFolder(const QString& prompt) override;
  std::optional<QString> HexEntry(const QString& message) override;
  void SetCommStatus(const QString& text) override;
  void SetPortLabel(const QString& text, const QString& toolTip) override;
  void OpenTextFile(const QString& path) override;
  void OpenUrl(const QString& url) override;
  void OpenHelp(const QString& pagePath) override;
  void ShowVersionText(const QString& text, bool scrolling) override;
  // The progress window is a line every tenth of the way.
  void OpenProgressWindow(const ProgressWindowFlags& flags, const QString& caption) override;
  void SetProgressCaption(const QString& text) override;
  void SetProgressStatus(const QString& text) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressValue(int value) override;
  void SetProgressRate(const QString& text) override;
  void DisableProgressWindow() override;
  void CloseProgressWindow() override;
  // Lists the entries; the answer names the entries (and 0 the overwrite box)
  // whose tick changes.
  void ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) override;

 private:
  // The next answer line, or nothing at the end of input.
  std::optional<QString> ReadAnswer();

  QMutex mutex_;
  QTextStream out_;
  QTextStream in_;
  QString lastStatus_;
  QString progressStatus_, progressRate_;
  int progressMinimum_ = 0, progressMaximum_ = 0, progressTenths_ = 0;
};

}  // namespace orvane
