// The terminal as a user: every question is printed with its title, text and
// buttons; answers are read line by line from standard input (yes, no, ok,
// cancel, or a path). A box with nothing to answer is printed as plain text.
// At the end of input every question gets the answer that ends the operation,
// the one its box names (EndingAnswer).
// The progress of a long job goes to its own stream (standard error): on a
// terminal one line that keeps itself up to date, elsewhere a plain line
// every few seconds, so that a log of the run stays readable.
#pragma once

#include <QMutex>
#include <QSet>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/Clock.h"
#include "platform/Ui.h"

namespace orvane {

// Why a folder the user typed cannot take files ("no such folder", "not a
// folder", "no permission to write in it"); empty when it can.
QString FolderProblem(const QString& folder);

class TerminalUi : public Ui {
 public:
  // How often each kind of progress output is refreshed.
  static constexpr int kUpdatingLineMs = 250;
  static constexpr int kPlainLineMs = 5000;

  // Questions go to out, answers come from in, progress goes to progress
  // (the terminal by default); clock paces the progress output (a steady
  // clock when not given).
  explicit TerminalUi(FILE* in = stdin, FILE* out = stdout, FILE* progress = stderr, Clock* clock = nullptr);
  // Ends an updating progress line.
  ~TerminalUi() override;

  // Called when a question comes back after the end of input: the answers
  // that end the operation did not end it, and nobody is there to answer.
  // The command line stops there; when stop returns, the ending answer is
  // given once more.
  void OnNoAnswer(std::function<void()> stop) { noAnswer_ = std::move(stop); }

  // From now on Ctrl-C (SIGINT) and SIGTERM act as the user closing the
  // progress window: the job shown stops after the block in hand (one that is
  // writing to the instrument goes on), a search for the instrument after the
  // wake in hand, and every later job and question ends as at the end of
  // input. Outside a job, and the second time, they end the
  // process at once with 128 + the signal's number.
  static void CatchStopSignals();
  // The signal that asked the command to stop; 0 when none came.
  static int StopSignal();

  // A secret (a password) from the input: on a terminal after the prompt,
  // without echo, and when again is given a second time after it until both
  // are the same (an unseen typing error would lock an instrument with a
  // password nobody knows); nothing at the end of input.
  std::optional<QString> ReadSecret(const QString& prompt, const QString& again = {});

  int MessageBox(const QString& text, int style, const QString& title) override;
  QString OpenFileDialog(const FileDialogRequest& request) override;
  QString SaveFileDialog(const FileDialogRequest& request) override;
  QString BrowseForFolder(const QString& prompt, const QString& startFolder) override;
  std::optional<QString> HexEntry(const QString& message) override;
  std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  void ShowLogPlot(const QString& csvPath) override;
  void SetCommStatus(const QString& text) override;
  void SetPortLabel(const QString& text, const QString& toolTip) override;
  // Printed like the status line: on a terminal every status is seen.
  void ShowUnseenStatus(const QString& text) override;
  void OpenTextFile(const QString& path) override;
  void OpenUrl(const QString& url) override;
  void OpenHelp(const QString& pagePath) override;
  void ShowVersionText(const QString& text, bool scrolling) override;
  // The progress window is the progress line.
  void OpenProgressWindow(const ProgressWindowFlags& flags, const QString& caption) override;
  void SetProgressCaption(const QString& text) override;
  // Printed as it changes, except the running status of the blocks (the
  // same line with other numbers while the bar moves), which the progress
  // line shows.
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
  // The output stream, with an updating progress line ended first so that
  // what follows starts on a line of its own.
  QTextStream& Out();
  // Writes the progress line when it is due, or at once when forced.
  void ShowProgress(bool force);
  void EndProgressLine();

  // The next answer line to the question (title and text identify it), or
  // nothing at the end of input, saying that ending is taken.
  std::optional<QString> ReadAnswer(const QString& question, const char* ending);

  QMutex mutex_;
  QTextStream out_;
  QTextStream in_;
  FILE* inFile_;
  QTextStream progress_;
  const bool progressUpdating_;
  SteadyClock steadyClock_;
  Clock& clock_;
  std::function<void()> noAnswer_;
  QSet<QString> askedAfterEnd_;
  QString lastStatus_;
  QString progressStatus_, progressRate_;
  int progressMinimum_ = 0, progressMaximum_ = 0, progressValue_ = 0;
  bool progressMoved_ = false;
  bool progressLineOpen_ = false;  // the updating line holds the cursor
  int64_t progressShownMs_ = 0;
  std::vector<std::shared_ptr<JobControl>> shownJobs_;  // every job shown, the last one last
};

}  // namespace orvane
