// The Ui of the desktop program: Qt dialogs on the GUI thread. A call from
// another thread (the link thread) runs the dialog on the GUI thread and waits
// for the answer; once the program shuts down, a question the GUI thread has
// not begun to show gets the safe answer at once instead. Progress never
// waits: the job leaves its latest state, and the window takes it up at its
// own pace.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Ui.h"

class QWidget;

namespace orvane {

class HelpWindow;
class frmOEMSettingsBackup;
class frmUploadStatus;

class QtUi : public QObject, public Ui {
  Q_OBJECT

 public:
  QtUi();
  ~QtUi() override;

  int MessageBox(const QString& text, int style, const QString& title) override;
  QString OpenFileDialog(const FileDialogRequest& request) override;
  QString SaveFileDialog(const FileDialogRequest& request) override;
  QString BrowseForFolder(const QString& prompt, const QString& startFolder) override;
  std::optional<QString> HexEntry(const QString& message) override;
  std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  void ShowLogPlot(const QString& csvPath) override;
  void SetCommStatus(const QString& text) override;
  void ShowFilesWritten(const QStringList& files) override;
  void SetPortLabel(const QString& text, const QString& toolTip) override;
  void OpenTextFile(const QString& path) override;
  void OpenFolder(const QString& folder) override;
  void OpenUrl(const QString& url) override;
  void OpenHelp(const QString& pagePath) override;
  void ShowVersionText(const QString& text, bool scrolling) override;
  void MarkVersionTextLastDetected() override;
  void MainWindowChanged() override;
  void OnWindowThread(std::function<void()> change) override;
  void OpenProgressWindow(const ProgressWindowFlags& flags, const QString& caption) override;
  void SetProgressCaption(const QString& text) override;
  void SetProgressStatus(const QString& text) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressValue(int value) override;
  void SetProgressRate(const QString& text) override;
  void DisableProgressWindow() override;
  void CloseProgressWindow() override;
  bool StopJobForExit() override;
  bool ConfirmUpload(const QString& title, const QString& lead, const QString& summary) override;
  void ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) override;
  WizardAnswer ShowWizardPage(const WizardPageView& page) override;
  void CloseWizard() override;

  // Where the windows' own lines for the debug log go (none until set).
  void SetLog(std::function<void(const QString&)> log) { log_ = std::move(log); }
  // From now on questions from other threads are not shown: each gets its
  // safe answer (Cancel, No, nothing chosen), so a thread asking one never
  // waits on a GUI thread that is ending the program. GUI thread only.
  void Shutdown() { shuttingDown_ = true; }

  // "Desc (*.efs)|*.efs|All Files (*.*)|*.*" as a Qt file dialog filter.
  static QString QtFilter(const QString& filter);
  // Where a file or folder dialog starts: the remembered folder while it is
  // there, else the user's documents (never the working folder).
  static QString StartFolder(const QString& remembered);

 signals:
  void commStatusChanged(const QString& text);
  void filesWritten(const QStringList& files);
  void portLabelChanged(const QString& text, const QString& toolTip);
  void mainWindowChanged();
  void versionTextChanged(const QString& text, bool scrolling);
  void versionTextMarkedLastDetected();

 private slots:
  void RunPosted();
  // Shows the pending update on the window it belongs to, if that is open.
  // GUI thread only.
  void ShowProgressUpdate();

 private:
  // Hands target to the desktop; when nothing opens it, says so and names it.
  void OpenExternally(const QUrl& target, const QString& shown);
  // Runs f on the GUI thread: at once when called there, else queued without
  // waiting. The calls pass through a queue of our own under a std::mutex, a
  // hand-over that ThreadSanitizer sees; Qt's event queue only wakes us.
  void OnGui(std::function<void()> f);
  // Runs f on the progress window, if one is open, on the GUI thread; the
  // caller does not wait.
  template <typename F>
  void OnProgressWindow(F f);
  // Runs f on the GUI thread and returns its result; fallback when the
  // program shuts down before the GUI thread took the call up.
  template <typename R, typename F>
  R OnGuiThread(R fallback, F f);

  // What a job has set on its progress window and the window has not shown
  // yet; a newer value replaces an older one. window is the number of the
  // window it belongs to.
  struct ProgressUpdate {
    int window = 0;
    std::optional<QString> status;
    std::optional<std::pair<int, int>> range;
    std::optional<int> value;
    std::optional<QString> rate;
  };
  // Changes the pending update and makes sure the window will take it up:
  // at once on the GUI thread, else through at most one queued call.
  template <typename F>
  void UpdateProgress(F change);

  std::function<void(const QString&)> log_ = [](const QString&) {};
  QPointer<HelpWindow> help_;
  QPointer<frmUploadStatus> progress_;  // GUI thread only
  QPointer<frmOEMSettingsBackup> wizard_;  // GUI thread only
  std::atomic<bool> shuttingDown_{false};
  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;  // guarded by postedMutex_
  ProgressUpdate progressUpdate_;              // guarded by postedMutex_
  bool progressUpdatePosted_ = false;          // guarded by postedMutex_
  int progressWindowsOpened_ = 0;              // guarded by postedMutex_
  int shownProgressWindow_ = 0;                // GUI thread only
};

}  // namespace orvane
