/*
 * Runs a window's instrument work on the link thread and keeps the window open until that work has
 * handed back. RunOnLink sets busy_, holds the inputs, and passes the work, wrapped as one
 * instrument action, to the runner together with an end step. The end step checks a QPointer, then
 * clears busy_, frees the inputs and calls ended. RunEditor builds on this to close the window
 * when a settings editor reports newer firmware, and done and closeEvent both refuse to close
 * while busy_ is set.
 */
#include "gui/InstrumentDialog.h"

#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "config/ConfigEditors.h"
#include "control/Shell.h"
#include "operations/Actions.h"
#include "shell/Program.h"

namespace orvane {

QPushButton* Button(QWidget* parent, const QString& text, QRect place) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(place);
  button->setAutoDefault(false);
  return button;
}

InstrumentDialog::InstrumentDialog(Program& program, Action action, LinkRunner runOnLink, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      program_(program),
      action_(action),
      runOnLink_(std::move(runOnLink)) {}

void InstrumentDialog::RunOnLink(std::function<bool()> work, std::function<void()> ended, bool reading) {
  busy_ = true;
  SetInputsEnabled(false);
  // The lambda captures the program rather than this, since it runs on the link thread.
  Program& program = program_;
  runOnLink_([&program, action = action_, work = std::move(work), reading] {
               RunInstrumentAction(program, action, work, reading);
             },
             [self = QPointer<InstrumentDialog>(this), ended = std::move(ended)] {
               // The window may have been deleted while the work ran.
               if (!self) return;
               self->busy_ = false;
               self->SetInputsEnabled(true);
               if (ended) ended();
             });
}

void InstrumentDialog::RunEditor(bool reading, std::function<EditorResult()> work) {
  // Set on the link thread; read on the window's thread once the work has
  // ended, the hand-over between them ordering the two.
  auto result = std::make_shared<EditorResult>(EditorResult::Failed);
  Program& program = program_;
  RunOnLink(
      [&program, work = std::move(work), result] {
        *result = work();
        return EditorActionEnded(program, *result);
      },
      [this, result] {
        // This done call gets past RefuseWhileBusy because busy_ is cleared before ended runs.
        if (*result == EditorResult::NewerFirmware) done(QDialog::Rejected);
      },
      reading);
}

bool InstrumentDialog::RefuseWhileBusy() {
  if (!busy_) return false;
  // The main window's status line says why the window stays.
  program_.Log(QStringLiteral("Close refused: an action is running"));
  program_.ui.SetCommStatus(kCloseRefused);
  return true;
}

void InstrumentDialog::done(int result) {
  // Closing runs only once the window is neither busy nor kept open by MayClose.
  if (RefuseWhileBusy() || !MayClose()) return;
  Closing();
  QDialog::done(result);
}

void InstrumentDialog::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open.
  if (RefuseWhileBusy()) event->ignore();
  else QDialog::closeEvent(event);
}

}  // namespace orvane
