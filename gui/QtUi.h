// The Ui of the desktop program: Qt dialogs on the GUI thread. A call from
// another thread (the link thread) runs the dialog on the GUI thread and waits
// for the answer; the GUI thread itself never waits for the link thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "platform/Ui.h"

class QWidget;

namespace orvane {

class HelpWindow;
class frmUploadStatus;

class QtUi : public QObject, public Ui {
  Q_OBJECT

 public:
  QtUi();
  ~QtUi() override;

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
  void MainWindowChanged() override;
  void OpenProgressWindow(const ProgressWindowFlags& flags, const QString& caption) override;
  void SetProgressCaption(const QString& text) override;
  void SetProgressStatus(const QString& text) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressValue(int value) override;
  void SetProgressRate(const QString& text) override;
  void DisableProgressWindow() override;
  void CloseProgressWindow() override;
  void ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) override;

  // Where the windows' own lines for the debug log go (none until set).
  void SetLog(std::function<void(const QString&)> log) { log_ = std::move(log); }

  // "Desc (*.efs)|*.efs|All Files (*.*)|*.*" as a Qt file dialog filter.
  static QString QtFilter(const QString& filter);

 signals:
  void commStatusChanged(const QString& text);
  void portLabelChanged(const QString& text, const QString& toolTip);
  void mainWindowChanged();
  void versionTextChanged(const QString& text, bool scrolling);

 private:
  // Hands target to the desktop; when nothing opens it, says so and names it.
  void OpenExternally(const QUrl& target, const QString& shown);
  // Runs f on the progress window, if one is open, on the GUI thread; the
  // caller does not wait.
  template <typename F>
  void OnProgressWindow(F f);

  std::function<void(const QString&)> log_ = [](const QString&) {};
  QPointer<HelpWindow> help_;
  QPointer<frmUploadStatus> progress_;  // GUI thread only
};

}  // namespace orvane
