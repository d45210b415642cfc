// The seam between the program's logic and whatever shows it to a person: the
// Qt windows, the terminal of orvane-cli, or the scripted user of the tests.
// Every question the program asks goes through here. Calls may come from the
// link thread; implementations make them safe to call from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

#include "platform/JobControl.h"
#include "platform/WizardView.h"

namespace orvane {

// Message box styles and answers keep the codes the program has always used.
namespace Mb {
constexpr int Ok = 0;
constexpr int OkCancel = 1;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int IconError = 16;
constexpr int IconQuestion = 32;
constexpr int IconExclamation = 48;
constexpr int IconInformation = 64;
constexpr int DefaultButton2 = 256;
// Not a look of the box but what its question means: its Yes gives the
// operation up ("... Abort?", "Do you wish to cancel this operation?").
constexpr int YesEnds = 0x1000000;
constexpr int ButtonMask = 0x0F;
constexpr int IconMask = 0xF0;
}  // namespace Mb

namespace MbAnswer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace MbAnswer

// The answer that ends the operation asking, with nothing more written: what
// a question gets when nobody is there to answer it (the end of a terminal's
// input, a question a test did not expect). Cancel where the box has it; Yes
// where the caller marked the question Mb::YesEnds, else No; OK for a box
// with nothing to decide.
constexpr int EndingAnswer(int style) {
  switch (style & Mb::ButtonMask) {
    case Mb::OkCancel:
    case Mb::YesNoCancel: return MbAnswer::Cancel;
    case Mb::YesNo: return (style & Mb::YesEnds) != 0 ? MbAnswer::Yes : MbAnswer::No;
    default: return MbAnswer::Ok;
  }
}

// The answer of the button a box starts on, which Enter presses: the second
// with Mb::DefaultButton2 (a question whose Yes writes to an instrument or
// destroys data starts on No), else the first.
constexpr int DefaultAnswer(int style) {
  const bool second = (style & Mb::DefaultButton2) != 0;
  switch (style & Mb::ButtonMask) {
    case Mb::OkCancel: return second ? MbAnswer::Cancel : MbAnswer::Ok;
    case Mb::YesNoCancel:
    case Mb::YesNo: return second ? MbAnswer::No : MbAnswer::Yes;
    default: return MbAnswer::Ok;
  }
}

// What a progress window shares with the job it shows: closing the window (or
// its Cancel button) asks the job's control for the stop, and while the job
// programs the instrument the control refuses it; the window then stays and
// says so with busyBox (called on the window's thread). Each job has a
// control of its own, so a late close of one job's window cannot stop the
// next. A job whose stop throws work away names it in stopQuestion ("Stop the
// download? ..."): the window asks it, Yes and No, before asking for the stop.
struct ProgressWindowFlags {
  std::shared_ptr<JobControl> job;
  std::function<void()> busyBox;
  QString stopQuestion;
  QString stopTitle;
};

// One line of the datamap entry chooser.
struct DatamapEntryChoice {
  QString name;
  int chip = 0;  // from 0
  bool chosen = false;
};

// The line break of message texts (and of every text file the program writes).
inline const QString kNewLine = QStringLiteral("\r\n");

struct FileDialogRequest {
  QString startFolder;
  QString filter;  // "Description (*.efs)|*.efs|All Files (*.*)|*.*"
  QString proposedName;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box; returns one of MbAnswer. The style names the
  // buttons, the icon and the answer that ends the operation (EndingAnswer).
  virtual int MessageBox(const QString& text, int style, const QString& title) = 0;

  // File and folder choosers; the empty text means nothing was chosen. They
  // start in the folder given (the one last used for that kind of file); a
  // window's chooser starts in the user's documents where none is given.
  virtual QString OpenFileDialog(const FileDialogRequest& request) = 0;
  virtual QString SaveFileDialog(const FileDialogRequest& request) = 0;
  virtual QString BrowseForFolder(const QString& prompt, const QString& startFolder = QString()) = 0;

  // The hex input window: the text typed, unfiltered; nothing when closed
  // without "OK".
  virtual std::optional<QString> HexEntry(const QString& message) = 0;

  // An input box: prompt, title and the text it starts with; the text typed,
  // or nothing when cancelled.
  virtual std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;

  // The main window's status line and port label.
  virtual void SetCommStatus(const QString& text) = 0;
  virtual void SetPortLabel(const QString& text, const QString& toolTip) = 0;
  // A status of the link that no window shows (its retries while no
  // progress window is open): windows leave it to the debug log, a terminal
  // prints it.
  virtual void ShowUnseenStatus(const QString&) {}
  // The files an instrument action wrote, whole paths in the order written,
  // when it ends. A window names them on its status line until the user
  // starts the next action; the command line's commands print them in their
  // own words.
  virtual void ShowFilesWritten(const QStringList&) {}

  // Hand a file, an address or a help topic to the desktop.
  virtual void OpenTextFile(const QString& path) = 0;
  // A folder in the desktop's file manager (a window's own button; a front
  // end without one has nothing to do).
  virtual void OpenFolder(const QString&) {}
  virtual void OpenUrl(const QString& url) = 0;
  virtual void OpenHelp(const QString& pagePath) = 0;

  // The plot of a data log CSV file, shown without waiting for it.
  virtual void ShowLogPlot(const QString& csvPath) = 0;

  // The version box: the scrolling one when the text is long.
  virtual void ShowVersionText(const QString& text, bool scrolling) = 0;
  // An instrument answers on the port again, and nothing says it is the unit
  // the version box shows: the box marks its text as the last unit detected
  // (until the next text replaces it).
  virtual void MarkVersionTextLastDetected() {}

  // The progress window of a transfer job. Open shows it (over the main
  // window, which holds its controls meanwhile) with its caption and returns at once; the other calls change it and return at once
  // too; Close closes it without cancelling anything and does nothing when
  // no window is open. Disable leaves only the window's close request working.
  virtual void OpenProgressWindow(const ProgressWindowFlags& flags, const QString& caption) = 0;
  virtual void SetProgressCaption(const QString& text) = 0;
  virtual void SetProgressStatus(const QString& text) = 0;
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgressValue(int value) = 0;
  // The small line below the bar: speed and time left.
  virtual void SetProgressRate(const QString& text) = 0;
  virtual void DisableProgressWindow() = 0;
  virtual void CloseProgressWindow() = 0;
  // Before the program ends at once: takes the stop of the job whose
  // progress window is open, so that it never begins to write; false, after
  // the window's box that says why, when it writes already. A front end
  // without such a window has nothing to stop.
  virtual bool StopJobForExit() { return true; }

  // The changes an upload is about to make, before it writes anything: lead
  // says what has been written before (nothing, or an earlier step of an
  // upgrade). True for "Upload", false for "Cancel" (or a closed window).
  virtual bool ConfirmUpload(const QString& title, const QString& lead, const QString& summary) {
    return MessageBox(lead + kNewLine + kNewLine + summary, Mb::OkCancel, title) == MbAnswer::Ok;
  }

  // The datamap entry chooser, modal: the user ticks entries and the
  // "Overwrite old datamap" box; both are changed in place.
  virtual void ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) = 0;

  // The settings backup wizard's window: opens it when it is not open, shows
  // the page and waits for a button (a busy page is shown and returns at
  // once). Closing the window answers Cancel. A front end without that
  // window cancels the wizard.
  virtual WizardAnswer ShowWizardPage(const WizardPageView&) { return {}; }
  virtual void CloseWizard() {}

  // The main window's state changed; a window redraws from it.
  virtual void MainWindowChanged() {}
  // Runs a change of the main window's state on the thread that owns the
  // window, without waiting for it; without a window it runs at once.
  virtual void OnWindowThread(std::function<void()> change) { change(); }
};

}  // namespace orvane
