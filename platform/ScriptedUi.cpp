/*
 * Stands in for the user in tests. Each prompt the code under test raises is matched by Take
 * against the front of expected_, and the queued answer is handed back; other things shown are
 * appended to lists that tests read back through Read. One mutex guards all of this state, and
 * Take and UserClosesProgressWindow assume the caller already holds it. Wizard pages pair a
 * WizardPage expectation with an edit that ExpectPage queues in wizardAnswers_, in the same order.
 * A scripted close of the progress window can be refused by the job; the busy box it returns then
 * runs after the lock is released.
 */
#include "platform/ScriptedUi.h"

#include <gtest/gtest.h>

namespace orvane {

namespace {

// Only a value outside the enum reaches the "?" fallback.
const char* KindName(PromptKind kind) {
  switch (kind) {
    case PromptKind::MessageBox: return "message box";
    case PromptKind::OpenFile: return "open dialog";
    case PromptKind::SaveFile: return "save dialog";
    case PromptKind::Folder: return "folder chooser";
    case PromptKind::HexEntry: return "hex entry";
    case PromptKind::ChooseEntries: return "datamap entry chooser";
    case PromptKind::InputBox: return "input box";
    case PromptKind::WizardPage: return "wizard page";
  }
  return "?";
}

}  // namespace

// Any expectation still queued when the script is destroyed fails the running test here.
ScriptedUi::~ScriptedUi() { VerifyAllAnswered(); }

ScriptedUi& ScriptedUi::Expect(const Prompt& prompt) {
  QMutexLocker lock(&mutex_);
  expected_.push_back(prompt);
  return *this;
}

// Each leftover prompt becomes its own non-fatal failure. Clearing wizardAnswers_ as well keeps
// queued page edits from carrying over into a later script.
void ScriptedUi::VerifyAllAnswered() {
  QMutexLocker lock(&mutex_);
  for (const Prompt& p : expected_)
    ADD_FAILURE() << "expected " << KindName(p.kind) << " never came: title \"" << p.title.toStdString()
                  << "\", text containing \"" << p.fragment.toStdString() << "\"";
  expected_.clear();
  wizardAnswers_.clear();
}

// Only the front expectation may match, so prompts must arrive in the order they were expected. On
// a mismatch the test fails, but the expectation stays queued, so VerifyAllAnswered reports it
// again.
std::optional<QString> ScriptedUi::Take(PromptKind kind, const QString& title, const QString& text) {
  if (expected_.empty()) {
    ADD_FAILURE() << "unexpected " << KindName(kind) << ": title \"" << title.toStdString() << "\", text \""
                  << text.toStdString() << "\"";
    return std::nullopt;
  }
  const Prompt next = expected_.front();
  // Titles are compared only for message boxes, input boxes and wizard pages. Dialogs pass an
  // empty title, so for them only the kind and the text fragment count.
  const bool titleMatches =
      (kind != PromptKind::MessageBox && kind != PromptKind::InputBox && kind != PromptKind::WizardPage) ||
      next.title == title;
  if (next.kind != kind || !titleMatches || !text.contains(next.fragment)) {
    ADD_FAILURE() << "expected " << KindName(next.kind) << " \"" << next.title.toStdString() << "\" containing \""
                  << next.fragment.toStdString() << "\", got " << KindName(kind) << " \"" << title.toStdString()
                  << "\": \"" << text.toStdString() << "\"";
    return std::nullopt;
  }
  expected_.pop_front();
  return next.answer;
}

// A Prompt whose answer was never set holds a null QString, which becomes nullopt, like a
// cancelled dialog. An empty but non-null answer still counts as an answer.
std::optional<QString> ScriptedUi::TakeText(PromptKind kind, const QString& title, const QString& text) {
  std::optional<QString> answer = Take(kind, title, text);
  if (answer && answer->isNull()) return std::nullopt;
  return answer;
}

// The edit is queued in its own lock scope and the lock is released before Expect locks mutex_
// itself. A second lock on this non-recursive mutex would block forever.
ScriptedUi& ScriptedUi::ExpectPage(const QString& title, WizardButton button, std::function<void(WizardAnswer&)> edit) {
  {
    QMutexLocker lock(&mutex_);
    wizardAnswers_.push_back([button, edit = std::move(edit)](WizardAnswer& answer) {
      answer.button = button;
      if (edit) edit(answer);
    });
  }
  return Expect({PromptKind::WizardPage, title, QString(), QString()});
}

// Every page is recorded, busy ones included. A busy page gets a default answer and uses up no
// expectation. Otherwise the answer starts as the page shows, is matched against the front
// expectation, and then the front queued edit sets the button and applies any changes.
WizardAnswer ScriptedUi::ShowWizardPage(const WizardPageView& page) {
  QMutexLocker lock(&mutex_);
  wizardTitles_ << page.title;
  lastWizardPage_ = page;
  wizardOpen_ = true;
  WizardAnswer answer;
  if (page.busy) return answer;
  answer.selected = page.selected;
  for (int i = 0; i < 2; ++i) {
    answer.entries[i] = page.entries[i].text;
    // An entry marked typedTwice also fills typedAgain, so by default a confirmation field matches
    // what was typed.
    if (page.entries[i].typedTwice) answer.typedAgain = page.entries[i].text;
  }
  for (int i = 0; i < kWizardChecks; ++i) answer.checked[i] = page.checks[i].checked;
  // When the match fails, the queued edit is not popped and a default WizardAnswer is returned.
  if (!Take(PromptKind::WizardPage, page.title, QString())) return {};
  wizardAnswers_.front()(answer);
  wizardAnswers_.pop_front();
  return answer;
}

void ScriptedUi::CloseWizard() {
  QMutexLocker lock(&mutex_);
  wizardOpen_ = false;
}

QStringList ScriptedUi::WizardTitles() const { return Read(wizardTitles_); }

WizardPageView ScriptedUi::LastWizardPage() const { return Read(lastWizardPage_); }

bool ScriptedUi::WizardOpen() const { return Read(wizardOpen_); }

// The answer string is parsed with toInt. For example, ExpectBox(title, fragment, Prompt::kEnter)
// stores "-2", which returns DefaultAnswer(style). A stored "-1", or no match at all, returns
// EndingAnswer(style). Any other number is returned as it is.
int ScriptedUi::MessageBox(const QString& text, int style, const QString& title) {
  QMutexLocker lock(&mutex_);
  boxes_ << title + QLatin1Char('|') + text;
  if (whileBoxShown_) whileBoxShown_();
  const std::optional<QString> answer = Take(PromptKind::MessageBox, title, text);
  // A question nobody expected, or one the user is not there to answer, ends
  // the operation.
  if (!answer || answer->toInt() == Prompt::kNoAnswer) return EndingAnswer(style);
  if (answer->toInt() == Prompt::kEnter) return DefaultAnswer(style);
  return answer->toInt();
}

QString ScriptedUi::OpenFileDialog(const FileDialogRequest& request) {
  QMutexLocker lock(&mutex_);
  dialogStarts_ << request.startFolder;
  return TakeText(PromptKind::OpenFile, QString(), request.filter).value_or(QString());
}

QString ScriptedUi::SaveFileDialog(const FileDialogRequest& request) {
  QMutexLocker lock(&mutex_);
  dialogStarts_ << request.startFolder;
  // The proposed name is part of what a test may look for.
  return TakeText(PromptKind::SaveFile, QString(), request.filter + QLatin1Char('\n') + request.proposedName).value_or(QString());
}

QString ScriptedUi::BrowseForFolder(const QString& prompt, const QString& startFolder) {
  QMutexLocker lock(&mutex_);
  dialogStarts_ << startFolder;
  return TakeText(PromptKind::Folder, QString(), prompt).value_or(QString());
}

std::optional<QString> ScriptedUi::HexEntry(const QString& message) {
  QMutexLocker lock(&mutex_);
  return TakeText(PromptKind::HexEntry, QString(), message);
}

std::optional<QString> ScriptedUi::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  QMutexLocker lock(&mutex_);
  // The text seen is the prompt and the starting text.
  return TakeText(PromptKind::InputBox, title, prompt + QLatin1Char('\n') + defaultText);
}

void ScriptedUi::ShowLogPlot(const QString& csvPath) { Record(plots_, csvPath); }

QStringList ScriptedUi::Plots() const { return Read(plots_); }

void ScriptedUi::SetCommStatus(const QString& text) { Record(status_, text); }

void ScriptedUi::ShowFilesWritten(const QStringList& files) {
  QMutexLocker lock(&mutex_);
  written_ += files;
}

void ScriptedUi::SetPortLabel(const QString&, const QString&) {}

void ScriptedUi::OpenTextFile(const QString& path) { Record(files_, path); }
void ScriptedUi::OpenFolder(const QString& folder) { Record(files_, folder); }

void ScriptedUi::OpenUrl(const QString& url) { Record(urls_, url); }

void ScriptedUi::OpenHelp(const QString& pagePath) { Record(help_, pagePath); }

void ScriptedUi::ShowVersionText(const QString& text, bool) {
  QMutexLocker lock(&mutex_);
  versionText_ = text;
  versionTextMarked_ = false;
}

void ScriptedUi::MarkVersionTextLastDetected() {
  QMutexLocker lock(&mutex_);
  versionTextMarked_ = !versionText_.isEmpty();
}

void ScriptedUi::WhileBoxShown(std::function<void()> look) {
  QMutexLocker lock(&mutex_);
  whileBoxShown_ = std::move(look);
}

void ScriptedUi::CloseProgressWindowAt(int value) {
  QMutexLocker lock(&mutex_);
  closeAtValue_ = value;
}

void ScriptedUi::OpenProgressWindow(const ProgressWindowFlags& flags, const QString& caption) {
  QMutexLocker lock(&mutex_);
  progressFlags_ = flags;
  progress_.captions << caption;
  ++progress_.opened;
  progress_.open = true;
  // Only the caption given at opening is checked here. The refusal box that
  // UserClosesProgressWindow may return is not run on this path.
  if (closeAtStatus_.isEmpty() || !caption.contains(closeAtStatus_)) return;
  closeAtStatus_.clear();
  // Closed as it opens: the job has not begun, so nothing is refused.
  UserClosesProgressWindow();
}

void ScriptedUi::SetProgressCaption(const QString& text) { Record(progress_.captions, text); }

void ScriptedUi::CloseProgressWindowAtStatus(const QString& fragment) {
  QMutexLocker lock(&mutex_);
  closeAtStatus_ = fragment;
}

void ScriptedUi::SetProgressStatus(const QString& text) {
  std::function<void()> busyBox;
  {
    QMutexLocker lock(&mutex_);
    progress_.status << text;
    // The fragment is cleared on its first match, so later matching lines do not close the window
    // again.
    if (closeAtStatus_.isEmpty() || !text.contains(closeAtStatus_)) return;
    closeAtStatus_.clear();
    busyBox = UserClosesProgressWindow();
  }
  if (busyBox) busyBox();  // it asks through this Ui, so not under the lock
}

void ScriptedUi::SetProgressRange(int, int maximum) {
  QMutexLocker lock(&mutex_);
  progress_.maximum = maximum;
}

void ScriptedUi::SetProgressValue(int value) {
  std::function<void()> busyBox;
  {
    QMutexLocker lock(&mutex_);
    progress_.lastValue = value;
    // A value of -1 means no close is scripted. It is reset after firing, so only the first time
    // the bar reaches the value triggers a close.
    if (value != closeAtValue_) return;
    closeAtValue_ = -1;
    busyBox = UserClosesProgressWindow();
  }
  if (busyBox) busyBox();  // it asks through this Ui, so not under the lock
}

// Does nothing when no window is open. With a job attached, the window closes only if the job's
// Cancel returns true; otherwise it stays open and the caller gets the busy box. Without a job,
// the window simply closes.
std::function<void()> ScriptedUi::UserClosesProgressWindow() {
  if (!progress_.open) return {};
  // Refused once blocks are being programmed.
  if (progressFlags_.job && !progressFlags_.job->Cancel()) return progressFlags_.busyBox;
  progress_.open = false;
  ++progress_.closed;
  return {};
}

void ScriptedUi::SetProgressRate(const QString& text) {
  QMutexLocker lock(&mutex_);
  // Empty rate texts are not recorded.
  if (!text.isEmpty()) progress_.rates << text;
}

void ScriptedUi::DisableProgressWindow() {}

void ScriptedUi::CloseProgressWindow() {
  QMutexLocker lock(&mutex_);
  // A repeated close is not counted, so a test can compare closed with opened.
  if (!progress_.open) return;
  progress_.open = false;
  ++progress_.closed;
}

// The text matched is the entry names, one per line. For example, the answer "101" with three
// entries sets overwrite to true, marks entry 0 not chosen and entry 1 chosen, and leaves entry 2
// as shown. Any character other than '1' means no. A failed match or an empty answer leaves
// everything untouched.
void ScriptedUi::ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) {
  QMutexLocker lock(&mutex_);
  chooserEntries_.clear();
  for (const DatamapEntryChoice& e : entries) chooserEntries_ << e.name;
  const std::optional<QString> answer =
      Take(PromptKind::ChooseEntries, QString(), chooserEntries_.join(QLatin1Char('\n')));
  if (!answer || answer->isEmpty()) return;
  overwrite = answer->at(0) == QLatin1Char('1');
  for (qsizetype i = 1; i < answer->size() && i - 1 < entries.size(); ++i)
    entries[i - 1].chosen = answer->at(i) == QLatin1Char('1');
}

ScriptedUi::ProgressRecord ScriptedUi::Progress() const { return Read(progress_); }

QStringList ScriptedUi::ChooserEntries() const { return Read(chooserEntries_); }

QString ScriptedUi::VersionText() const { return Read(versionText_); }
bool ScriptedUi::VersionTextMarked() const { return Read(versionTextMarked_); }

QStringList ScriptedUi::Boxes() const { return Read(boxes_); }
QStringList ScriptedUi::StatusLines() const { return Read(status_); }
QStringList ScriptedUi::FilesWritten() const { return Read(written_); }
QStringList ScriptedUi::OpenedFiles() const { return Read(files_); }
QStringList ScriptedUi::OpenedUrls() const { return Read(urls_); }
QStringList ScriptedUi::HelpPages() const { return Read(help_); }
QStringList ScriptedUi::FileDialogStarts() const { return Read(dialogStarts_); }

}  // namespace orvane
