#include "gui/QtUi.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include "gui/HelpWindow.h"
#include "gui/WindowFont.h"
#include "gui/frmCRC.h"
#include "gui/frmChooseEntries.h"
#include "gui/frmOEMSettingsBackup.h"
#include "gui/frmPlot.h"
#include "gui/frmUploadStatus.h"
#include "shell/FileRoutines.h"

namespace orvane {

namespace {

QWidget* Owner() { return QApplication::activeWindow(); }

QList<QMessageBox::StandardButton> Buttons(int style) {
  switch (style & Mb::ButtonMask) {
    case Mb::OkCancel: return {QMessageBox::Ok, QMessageBox::Cancel};
    case Mb::YesNoCancel: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case Mb::YesNo: return {QMessageBox::Yes, QMessageBox::No};
    default: return {QMessageBox::Ok};
  }
}

QMessageBox::StandardButton ButtonOf(int answer) {
  switch (answer) {
    case MbAnswer::Yes: return QMessageBox::Yes;
    case MbAnswer::No: return QMessageBox::No;
    case MbAnswer::Cancel: return QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

// What a box answers when nobody pressed a button (Escape, closed by the
// window manager, or the program is ending): the answer that ends the
// operation, but No where Yes would give it up: closing a box declines it.
int ClosedAnswer(int style) { return EndingAnswer(style & ~Mb::YesEnds); }

}  // namespace

template <typename R, typename F>
R QtUi::OnGuiThread(R fallback, F f) {
  if (QThread::currentThread() == thread()) return f();
  enum : int { kWaiting, kTaken, kDone, kAbandoned };
  // Shared with the queued call, which may come up after this thread has
  // taken the fallback and gone; it then does nothing.
  struct Call {
    std::atomic<int> state{kWaiting};
    QSemaphore done;
  };
  auto call = std::make_shared<Call>();
  R result = fallback;
  OnGui([call, &result, &f] {
    int expected = kWaiting;
    if (!call->state.compare_exchange_strong(expected, kTaken)) return;
    result = f();
    call->state.store(kDone, std::memory_order_release);
    call->done.release();
  });
  // Once the GUI thread has taken the call up it runs it to its end, so
  // waiting for it is safe; before that, only until the program shuts down.
  constexpr int kShutdownPollMs = 50;
  while (call->state.load(std::memory_order_acquire) != kDone) {
    call->done.tryAcquire(1, kShutdownPollMs);
    int expected = kWaiting;
    if (shuttingDown_ && call->state.compare_exchange_strong(expected, kAbandoned)) return fallback;
  }
  return result;
}

QtUi::QtUi() = default;
QtUi::~QtUi() { delete help_; }

QString QtUi::QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')'));
  }
  return out.join(QStringLiteral(";;"));
}

int QtUi::MessageBox(const QString& text, int style, const QString& title) {
  const QList<QMessageBox::StandardButton> buttons = Buttons(style);
  return OnGuiThread(ClosedAnswer(style), [&] {
    Captioned<QMessageBox> box(Owner());
    box.setWindowTitle(title);
    box.setText(ShownText(text));
    switch (style & Mb::IconMask) {
      case Mb::IconError: box.setIcon(QMessageBox::Critical); break;
      case Mb::IconQuestion: box.setIcon(QMessageBox::Question); break;
      case Mb::IconExclamation: box.setIcon(QMessageBox::Warning); break;
      case Mb::IconInformation: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    for (auto b : buttons) box.addButton(b);
    box.setDefaultButton(ButtonOf(DefaultAnswer(style)));
    switch (box.exec()) {
      case QMessageBox::Ok: return MbAnswer::Ok;
      case QMessageBox::Yes: return MbAnswer::Yes;
      case QMessageBox::No: return MbAnswer::No;
      case QMessageBox::Cancel: return MbAnswer::Cancel;
      default: return ClosedAnswer(style);
    }
  });
}

bool QtUi::ConfirmUpload(const QString& title, const QString& lead, const QString& summary) {
  return OnGuiThread(false, [&] {
    // A line per datamap entry: the summary may be long, so it sits in the
    // box's scrolling details.
    Captioned<QMessageBox> box(Owner());
    box.setWindowTitle(title);
    box.setText(lead);
    box.setDetailedText(QString(summary).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setIcon(QMessageBox::Question);
    QPushButton* upload = box.addButton(QStringLiteral("Upload"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // The changes are what the user is asked about: shown from the start.
    for (QAbstractButton* b : box.buttons())
      if (box.buttonRole(b) == QMessageBox::ActionRole) b->click();
    box.exec();
    return box.clickedButton() == upload;
  });
}

QString QtUi::StartFolder(const QString& remembered) {
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return WithTrailingSlash(remembered);
  return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString QtUi::OpenFileDialog(const FileDialogRequest& request) {
  return OnGuiThread(QString(), [&] {
    return QFileDialog::getOpenFileName(Owner(), QString(), StartFolder(request.startFolder) + request.proposedName,
                                        QtFilter(request.filter));
  });
}

QString QtUi::SaveFileDialog(const FileDialogRequest& request) {
  return OnGuiThread(QString(), [&] {
    // The callers ask about overwriting themselves where it matters.
    return QFileDialog::getSaveFileName(Owner(), QString(), StartFolder(request.startFolder) + request.proposedName,
                                        QtFilter(request.filter), nullptr, QFileDialog::DontConfirmOverwrite);
  });
}

QString QtUi::BrowseForFolder(const QString& prompt, const QString& startFolder) {
  return OnGuiThread(QString(),
                     [&] { return QFileDialog::getExistingDirectory(Owner(), prompt, StartFolder(startFolder)); });
}

std::optional<QString> QtUi::HexEntry(const QString& message) {
  return OnGuiThread(std::optional<QString>(), [&]() -> std::optional<QString> {
    frmCRC dialog(Owner());
    dialog.SetMessage(message);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.OutputString();
  });
}

std::optional<QString> QtUi::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  return OnGuiThread(std::optional<QString>(), [&]() -> std::optional<QString> {
    Captioned<QInputDialog> dialog(Owner());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
  });
}

void QtUi::ShowLogPlot(const QString& csvPath) {
  OnGui([this, csvPath] {
    auto* window = new frmPlot(Owner());
    window->setAttribute(Qt::WA_DeleteOnClose);
    QString error;
    if (window->Load(csvPath, &error)) {
      window->show();
      return;
    }
    // A file of another kind gets no empty chart, only the reason.
    delete window;
    QMessageBox::warning(Owner(), QStringLiteral("Plot Logged Data"),
                         QStringLiteral("Cannot plot \"") + QFileInfo(csvPath).fileName() + QStringLiteral("\": ") + error +
                             QLatin1Char('.'));
  });
}

void QtUi::SetCommStatus(const QString& text) {
  OnGui([this, text] { emit commStatusChanged(text); });
}

void QtUi::ShowFilesWritten(const QStringList& files) {
  OnGui([this, files] { emit filesWritten(files); });
}

void QtUi::SetPortLabel(const QString& text, const QString& toolTip) {
  OnGui([this, text, toolTip] { emit portLabelChanged(text, toolTip); });
}

void QtUi::OpenExternally(const QUrl& target, const QString& shown) {
  OnGui([this, target, shown] {
    if (QDesktopServices::openUrl(target)) return;
    // Without a program for it the click would seem to do nothing: say where it is.
    log_(QStringLiteral("No program could be opened for ") + shown);
    QMessageBox::information(nullptr, QStringLiteral("Nothing to open it with"),
                             QStringLiteral("No program on this computer opened:\n") + shown +
                                 QStringLiteral("\nPlease open it by hand."));
  });
}

void QtUi::OpenTextFile(const QString& path) { OpenExternally(QUrl::fromLocalFile(path), path); }

void QtUi::OpenFolder(const QString& folder) { OpenExternally(QUrl::fromLocalFile(folder), folder); }

void QtUi::OpenUrl(const QString& url) {
  const QUrl parsed(url);
  if (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")) return;
  OpenExternally(parsed, url);
}

void QtUi::OpenHelp(const QString& pagePath) {
  OnGui([this, pagePath] {
    if (!help_) {
      help_ = new HelpWindow(log_);
      // Opened first over the window it was asked from; where the user then
      // puts it, it stays.
      if (const QWidget* owner = Owner()) help_->CentreOn(*owner);
    }
    help_->ShowPage(pagePath);
  });
}

void QtUi::MainWindowChanged() {
  OnGui([this] { emit mainWindowChanged(); });
}

void QtUi::OnWindowThread(std::function<void()> change) { OnGui(std::move(change)); }

void QtUi::OnGui(std::function<void()> f) {
  if (QThread::currentThread() == thread()) {
    f();
    return;
  }
  std::lock_guard lock(postedMutex_);
  posted_.push_back(std::move(f));
  QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void QtUi::RunPosted() {
  std::function<void()> f;
  {
    std::lock_guard lock(postedMutex_);
    if (posted_.empty()) return;
    f = std::move(posted_.front());
    posted_.pop_front();
  }
  f();
}

void QtUi::ShowVersionText(const QString& text, bool scrolling) {
  OnGui([this, text, scrolling] { emit versionTextChanged(text, scrolling); });
}

void QtUi::MarkVersionTextLastDetected() {
  OnGui([this] { emit versionTextMarkedLastDetected(); });
}

template <typename F>
void QtUi::OnProgressWindow(F f) {
  OnGui([this, f] {
    if (progress_) f(*progress_);
  });
}

void QtUi::OpenProgressWindow(const ProgressWindowFlags& flags, const QString& caption) {
  int window = 0;
  {
    // What the job set on an earlier window does not belong on this one.
    std::lock_guard lock(postedMutex_);
    window = ++progressWindowsOpened_;
    progressUpdate_ = {};
    progressUpdate_.window = window;
  }
  OnGui([this, flags, caption, window] {
    delete progress_;
    progress_ = new frmUploadStatus(flags, caption, log_, Owner());
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: a window blocked by a modal one never hears of a close the
    // user asks for, and the main window has to say why it stays. Its
    // controls are held while the action runs.
    shownProgressWindow_ = window;
    ShowProgressUpdate();  // what the job set before the window was up
    progress_->show();
  });
}

void QtUi::SetProgressCaption(const QString& text) {
  OnProgressWindow([text](frmUploadStatus& w) { w.SetCaption(text); });
}

template <typename F>
void QtUi::UpdateProgress(F change) {
  if (QThread::currentThread() == thread()) {
    {
      std::lock_guard lock(postedMutex_);
      change(progressUpdate_);
    }
    ShowProgressUpdate();
    return;
  }
  std::lock_guard lock(postedMutex_);
  change(progressUpdate_);
  if (progressUpdatePosted_) return;  // the call already queued shows this too
  progressUpdatePosted_ = true;
  // By name, as RunPosted: the update itself passes under postedMutex_.
  QMetaObject::invokeMethod(this, "ShowProgressUpdate", Qt::QueuedConnection);
}

void QtUi::ShowProgressUpdate() {
  ProgressUpdate update;
  {
    std::lock_guard lock(postedMutex_);
    progressUpdatePosted_ = false;
    // An update for a window not up yet waits for it (its opening shows it).
    if (!progress_ || progressUpdate_.window != shownProgressWindow_) return;
    update = std::move(progressUpdate_);
    progressUpdate_ = {};
    progressUpdate_.window = update.window;
  }
  if (update.range) progress_->SetRange(update.range->first, update.range->second);
  if (update.value) progress_->SetValue(*update.value);
  if (update.status) progress_->SetStatus(*update.status);
  if (update.rate) progress_->SetRate(*update.rate);
  progress_->RefreshCancel();  // the job may have begun or ended programming
}

void QtUi::SetProgressStatus(const QString& text) {
  UpdateProgress([&text](ProgressUpdate& u) { u.status = text; });
}

void QtUi::SetProgressRange(int minimum, int maximum) {
  UpdateProgress([minimum, maximum](ProgressUpdate& u) { u.range = {minimum, maximum}; });
}

void QtUi::SetProgressValue(int value) {
  UpdateProgress([value](ProgressUpdate& u) { u.value = value; });
}

void QtUi::SetProgressRate(const QString& text) {
  UpdateProgress([&text](ProgressUpdate& u) { u.rate = text; });
}

void QtUi::DisableProgressWindow() {
  OnProgressWindow([](frmUploadStatus& w) { w.DisableInput(); });
}

void QtUi::CloseProgressWindow() {
  OnProgressWindow([](frmUploadStatus& w) { w.CloseByProgram(); });
}

bool QtUi::StopJobForExit() {
  return OnGuiThread(true, [this] { return !progress_ || progress_->TakeStop(); });
}

void QtUi::ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) {
  OnGuiThread(0, [&] {
    QWidget* owner = progress_ ? static_cast<QWidget*>(progress_) : Owner();
    frmChooseEntries dialog(entries, overwrite, owner);
    dialog.exec();
    dialog.Read(entries, overwrite);
    return 0;
  });
}

WizardAnswer QtUi::ShowWizardPage(const WizardPageView& page) {
  return OnGuiThread(WizardAnswer{}, [&] {
    if (!wizard_) {
      wizard_ = new frmOEMSettingsBackup(Owner());
      wizard_->setAttribute(Qt::WA_DeleteOnClose);
      wizard_->setWindowModality(Qt::ApplicationModal);
    }
    wizard_->ShowPage(page);
    wizard_->show();
    if (page.busy) return WizardAnswer{};
    // The window may go while the page waits (the program ends): Cancel then.
    QPointer<frmOEMSettingsBackup> window = wizard_;
    const WizardAnswer answer = window->WaitForButton();
    return window ? answer : WizardAnswer{};
  });
}

void QtUi::CloseWizard() {
  OnGui([this] {
    if (wizard_) wizard_->deleteLater();
  });
}

}  // namespace orvane
