// The progress window of a transfer job: caption, status line, progress bar
// and the speed line. Closing it asks the job to stop, unless blocks are being
// programmed, when it refuses to close.
#pragma once

#include <QDialog>

#include "platform/Ui.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace orvane {

class frmUploadStatus : public QDialog {
  Q_OBJECT

 public:
  frmUploadStatus(const ProgressWindowFlags& flags, const QString& caption, QWidget* parent);

  void SetStatus(const QString& text);
  void SetRange(int minimum, int maximum);
  void SetValue(int value);
  void SetRate(const QString& text);
  // From now on only an explicit close request (the close box) stops the job;
  // a stray Escape no longer does.
  void DisableInput() { inputEnabled_ = false; }
  // The job has ended: closes without asking it to stop.
  void CloseByProgram();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  ProgressWindowFlags flags_;
  bool inputEnabled_ = true;
  bool closingByProgram_ = false;
  QLineEdit* StatusBar_;
  QProgressBar* ProgressBar_;
  QLabel* lblRate_;
};

}  // namespace orvane
