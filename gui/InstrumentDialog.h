// A window whose buttons hand instrument work to the link thread. While the
// work runs, the window's inputs are held and it cannot be closed: the work
// reads and refreshes what they show. The window never waits for the link.
#pragma once

#include <QDialog>
#include <functional>

#include "shell/Action.h"

class QPushButton;

namespace orvane {

class Program;
enum class EditorResult;

// How a window hands work to the link thread: work runs there, done
// afterwards on the window's thread (not at all when the program ends first).
using LinkRunner = std::function<void(std::function<void()> work, std::function<void()> done)>;

// A button of such a window: Return in a box never presses it.
QPushButton* Button(QWidget* parent, const QString& text, QRect place);

class InstrumentDialog : public QDialog {
  Q_OBJECT

 public:
  // action: what the window's instrument work is recorded as.
  InstrumentDialog(Program& program, Action action, LinkRunner runOnLink, QWidget* parent);

  bool Busy() const { return busy_; }
  // Refused while the link works for the window or when MayClose says no;
  // otherwise Closing first.
  void done(int result) final;

 protected:
  // work runs on the link thread as one instrument action (true: it
  // succeeded; reading: it only reads the instrument); ended follows on the
  // window's thread, unless the window is gone by then.
  void RunOnLink(std::function<bool()> work, std::function<void()> ended, bool reading);
  // A settings editor's Get (reading) or Send; the window closes when the
  // instrument's firmware sets the values from its own menu.
  void RunEditor(bool reading, std::function<EditorResult()> work);

  // Holds or frees the inputs that the link's work reads or refreshes.
  virtual void SetInputsEnabled(bool enabled) = 0;
  // Asks the user whether the window may close (Cancel, the title bar's
  // close button and Escape alike); false keeps it open.
  virtual bool MayClose() { return true; }
  // What the window keeps when it closes.
  virtual void Closing() {}

  void closeEvent(QCloseEvent* event) override;

  Program& program_;

 private:
  bool RefuseWhileBusy();

  Action action_;
  LinkRunner runOnLink_;
  bool busy_ = false;
};

}  // namespace orvane
