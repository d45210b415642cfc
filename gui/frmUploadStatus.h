// The progress window of a transfer job: caption, status line, progress bar,
// the speed line and Cancel. Closing it (or Cancel) asks the job to stop,
// after a question where stopping throws work away, unless blocks are being
// programmed, when it refuses to close.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "platform/Ui.h"

class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace orvane {

class frmUploadStatus : public QDialog {
  Q_OBJECT

 public:
  // log takes the window's own lines for the debug log (the stop question
  // and its answer).
  frmUploadStatus(const ProgressWindowFlags& flags, const QString& caption, std::function<void(const QString&)> log,
                  QWidget* parent);

  // The caption; the window widens to show it whole (never narrower than
  // its own width), the status line, the bar and the speed line with it.
  void SetCaption(const QString& text);
  void SetStatus(const QString& text);
  void SetRange(int minimum, int maximum);
  void SetValue(int value);
  void SetRate(const QString& text);
  // From now on only an explicit close request (the close box, Cancel) stops
  // the job; a stray Escape no longer does.
  void DisableInput() { inputEnabled_ = false; }
  // The job has ended: closes without asking it to stop.
  void CloseByProgram();
  // Cancel is offered only while the job can be stopped (not while blocks
  // are programmed).
  void RefreshCancel();
  // Takes the job's stop (Cancel, or the program about to end at once);
  // false, after the job's box that says why, while blocks are programmed.
  bool TakeStop();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  bool Programming() const;
  // Where stopping throws work away: the question, without waiting for it;
  // Yes stops the job, unless programming has begun meanwhile.
  void AskToStop();
  void Stop();

  ProgressWindowFlags flags_;
  std::function<void(const QString&)> log_;
  bool inputEnabled_ = true;
  bool closingByProgram_ = false;
  bool stopping_ = false;
  QLineEdit* StatusBar_;
  QProgressBar* ProgressBar_;
  QLabel* lblRate_;
  QPushButton* cmdCancel_;
  QPointer<QMessageBox> question_;  // the stop question while it is open
};

}  // namespace orvane
