/*
 * Shows a transfer job's progress, and its close path decides whether the job stops. closeEvent
 * lets a close through at once when CloseByProgram or Stop has set its flag first, and refuses it
 * while blocks are being programmed. When there is no stop question it takes the stop directly
 * through TakeStop; otherwise it opens the question without waiting, and Yes leads to Stop. Cancel
 * and Escape (until DisableInput) both go through close(), so every route meets the same checks.
 */
#include "gui/frmUploadStatus.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "gui/Twips.h"
#include "gui/WindowFont.h"

namespace orvane {

frmUploadStatus::frmUploadStatus(const ProgressWindowFlags& flags, const QString& caption,
                                 std::function<void(const QString&)> log, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      flags_(flags),
      log_(std::move(log)) {
  StatusBar_ = new QLineEdit(QStringLiteral("Status"), this);
  StatusBar_->setReadOnly(true);
  StatusBar_->setFocusPolicy(Qt::NoFocus);
  StatusBar_->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
  ProgressBar_ = new QProgressBar(this);
  ProgressBar_->setTextVisible(false);
  lblRate_ = new QLabel(this);
  QFont small = lblRate_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  lblRate_->setFont(small);
  cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  // Enter does not press Cancel by default.
  cmdCancel_->setAutoDefault(false);
  connect(cmdCancel_, &QPushButton::clicked, this, &QWidget::close);
  SetCaption(caption);
  RefreshCancel();
}

void frmUploadStatus::SetCaption(const QString& text) {
  constexpr int kWidthTwips = 5220, kMarginTwips = 240, kCancelWidthTwips = 1215;
  setWindowTitle(text);
  // A caption wider than the standard 5220 twips widens the window; the other widgets fill the
  // width less two margins.
  const int width = std::max(Twips(kWidthTwips), CaptionWidth(text));
  setFixedSize(width, Twips(1500));
  const int inner = width - 2 * Twips(kMarginTwips);
  StatusBar_->setGeometry(Twips(kMarginTwips), Twips(60), inner, Twips(285));
  ProgressBar_->setGeometry(Twips(kMarginTwips), Twips(405), inner, Twips(255));
  lblRate_->setGeometry(Twips(kMarginTwips), Twips(705), inner, Twips(240));
  // Cancel sits flush right, one margin from the window's edge.
  cmdCancel_->setGeometry(width - Twips(kMarginTwips) - Twips(kCancelWidthTwips), Twips(1005), Twips(kCancelWidthTwips),
                          Twips(375));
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

bool frmUploadStatus::Programming() const { return flags_.job && flags_.job->Programming(); }

void frmUploadStatus::RefreshCancel() {
  const bool programming = Programming();
  cmdCancel_->setEnabled(!programming);
  cmdCancel_->setToolTip(programming ? QStringLiteral("Blocks are being written: the job cannot be stopped now.")
                                     : QString());
}

bool frmUploadStatus::TakeStop() {
  // With no job, or with a job that accepts Cancel, the stop is taken; otherwise busyBox, when
  // set, tells the user why.
  if (!flags_.job || flags_.job->Cancel()) return true;
  if (flags_.busyBox) flags_.busyBox();
  return false;
}

void frmUploadStatus::closeEvent(QCloseEvent* event) {
  // Closes that the program made, or that the user already agreed to, are not questioned again.
  if (closingByProgram_ || stopping_) {
    event->accept();
    return;
  }
  // While blocks are programmed, busyBox (when set) explains, and the window stays open.
  if (Programming()) {
    if (flags_.busyBox) flags_.busyBox();
    event->ignore();
    return;
  }
  if (flags_.stopQuestion.isEmpty()) {
    // Programming may begin between the look above and the stop: the
    // control decides, once.
    if (!TakeStop()) {
      event->ignore();
      return;
    }
    event->accept();
    return;
  }
  // The close waits for the question's answer; Stop closes the window again later.
  event->ignore();
  AskToStop();
}

void frmUploadStatus::reject() {
  // Escape reaches reject; after DisableInput it does nothing.
  if (inputEnabled_) close();
}

void frmUploadStatus::AskToStop() {
  // question_ becomes null when the box closes, since the box deletes itself, so a later close can
  // ask again.
  if (question_) return;  // already asked
  // Asked without a nested event loop: when the job ends meanwhile, the
  // window closes and takes the question with it.
  log_(QStringLiteral("Progress window: \"") + flags_.stopQuestion + QStringLiteral("\", Caption: \"") +
       flags_.stopTitle + QLatin1Char('"'));
  question_ = new QMessageBox(QMessageBox::Question, flags_.stopTitle, flags_.stopQuestion,
                              QMessageBox::Yes | QMessageBox::No, this);
  question_->setAttribute(Qt::WA_DeleteOnClose);
  question_->setDefaultButton(QMessageBox::No);
  connect(question_, &QMessageBox::finished, this, [this](int answer) {
    const bool stop = answer == QMessageBox::Yes;
    log_(stop ? QStringLiteral("User chose to stop the job") : QStringLiteral("User chose to let the job go on"));
    if (!stop) return;
    Stop();  // refused when programming began while the question was open
  });
  // open() returns at once, and the window-modal box reports through finished.
  question_->open();
}

void frmUploadStatus::Stop() {
  if (!TakeStop()) return;
  // Set before close() so that closeEvent accepts instead of asking again.
  stopping_ = true;
  close();
}

}  // namespace orvane
