#include "gui/frmUploadStatus.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "gui/Twips.h"
#include "gui/WindowFont.h"

namespace orvane {

frmUploadStatus::frmUploadStatus(const ProgressWindowFlags& flags, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      flags_(flags) {
  setWindowTitle(caption);
  setFixedSize(Twips(5220), Twips(1005));
  StatusBar_ = new QLineEdit(QStringLiteral("Status"), this);
  StatusBar_->setReadOnly(true);
  StatusBar_->setFocusPolicy(Qt::NoFocus);
  StatusBar_->setGeometry(TwipsRect(240, 60, 4695, 285));
  StatusBar_->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
  ProgressBar_ = new QProgressBar(this);
  ProgressBar_->setGeometry(TwipsRect(240, 405, 4695, 255));
  ProgressBar_->setTextVisible(false);
  lblRate_ = new QLabel(this);
  lblRate_->setGeometry(TwipsRect(240, 705, 4695, 240));
  QFont small = lblRate_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  lblRate_->setFont(small);
}

void frmUploadStatus::SetStatus(const QString& text) {
  SetTextWithToolTip(StatusBar_, text);
  StatusBar_->setCursorPosition(0);  // a long status shows its beginning
}

void frmUploadStatus::SetRange(int minimum, int maximum) { ProgressBar_->setRange(minimum, maximum); }

void frmUploadStatus::SetValue(int value) { ProgressBar_->setValue(value); }

void frmUploadStatus::SetRate(const QString& text) { lblRate_->setText(text); }

void frmUploadStatus::CloseByProgram() {
  closingByProgram_ = true;
  close();
}

void frmUploadStatus::closeEvent(QCloseEvent* event) {
  if (closingByProgram_) {
    event->accept();
    return;
  }
  if (flags_.uploadInProgress && *flags_.uploadInProgress) {
    if (flags_.busyBox) flags_.busyBox();
    event->ignore();
    return;
  }
  if (flags_.jobCancel) *flags_.jobCancel = true;
  event->accept();
}

void frmUploadStatus::reject() {
  if (inputEnabled_) close();
}

}  // namespace orvane
