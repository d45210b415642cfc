// The main window: product and action lists, "Go", the status line, and the
// power-user tools along its left edge. It draws from the program's main
// window state and hands every click to the logic.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

#include "config/ChecklistImage.h"
#include "gui/InstrumentDialog.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class Program;
enum class Action;

// A label that reports double clicks (the title labels carry the gesture).
class TitleLabelWidget : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent*) override { emit doubleClicked(); }
};

class Interface : public QWidget {
  Q_OBJECT

 public:
  // Work on the port (an action that talks to an instrument, a baud rate
  // change) goes to the link thread through postToLink.
  Interface(Program& program, std::function<void(std::function<void()>)> postToLink);

  void Refresh();
  void SetCommStatus(const QString& text);
  // The closing line of an action that wrote files: where they went and
  // their names. It stays until the user starts the next action; the link's
  // statuses meanwhile wait behind it (the port search would otherwise
  // replace it at once).
  void ShowFilesWritten(const QStringList& files);
  void SetPortLabel(const QString& text, const QString& toolTip);
  void ShowVersionText(const QString& text, bool scrolling);
  // The text stays, under a line that calls it the last unit detected.
  void MarkVersionTextLastDetected();
  // Where the window is, in the program's terms (twips, state).
  void StorePlacement();
  // The checklist editor, once "Configure Checklists/Data Panels" has its tables.
  void OpenChecklistEditor();

 signals:
  // The close was accepted: the link thread must end before the log closes.
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The stored place follows the window, so that whatever writes the
  // settings file (options "Save", closing) writes where it is now.
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Go();
  // The status line shows the link's status again.
  void EndClosingLine();
  // Shows the text in the plain or the scrolling version box.
  void ShowInVersionBox(const QString& text, bool scrolling);
  // Runs work on the link thread as the running action, done afterwards on
  // this thread.
  void RunOnLink(std::function<void()> work, std::function<void()> done);
  // The same for the instrument windows this window opens.
  LinkRunner WindowLinkRunner();

  Program& program_;
  // The checklist editor's tables, kept for the run: its window works on them
  // while it is enabled, its instrument work on the link thread meanwhile.
  ChecklistTables checklists_;
  std::function<void(std::function<void()>)> postToLink_;
  TitleLabelWidget* label1_;
  TitleLabelWidget* label2_;
  QLabel *txtVersion_, *lblCommStatus_, *lblCommPort_;
  QPlainTextEdit* txtVersionScroll_;
  QLabel *label7_, *label8_, *label9_;
  QComboBox *cmbProduct_, *cmbAction_, *cmbBaudrate_;
  QString linkStatus_;
  // The version box's text as the link gave it, and whether it is marked.
  QString versionText_;
  bool versionScrolling_ = false;
  bool versionMarked_ = false;
  bool closingLine_ = false;
  // Beside the closing line: the folder of the files written, in the desktop's file manager.
  QPushButton* cmdOpenFolder_;
  QString writtenFolder_;
  QPushButton *cmdGo_, *cmdHelp_, *cmdExit_, *cmdDie_, *cmdCRC_, *cmdDatamapParse_, *cmdParseDatalog_, *cmdCommHold_;
};

}  // namespace orvane
