// The user of the tests: a queue of expected prompts, each with the answer to
// give. A prompt nobody expected fails the test, and so does an expectation
// still waiting when the test ends. Everything shown is recorded.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "platform/Ui.h"

namespace orvane {

enum class PromptKind { MessageBox, OpenFile, SaveFile, Folder, HexEntry, ChooseEntries, InputBox, WizardPage };

struct Prompt {
  PromptKind kind = PromptKind::MessageBox;
  QString title;     // must equal the prompt's title (message and input boxes only)
  QString fragment;  // must occur in the prompt's text
  QString answer;    // a path, a typed text, or a box answer as a number;
                     // a null text cancels a dialog; for the datamap entry
                     // chooser "0" or "1" for "Overwrite old datamap", then
                     // one such digit per entry (entries beyond stay as shown)

  // The box answer of a user who is not there (as at the end of a
  // terminal's input): the answer the box names as ending the operation.
  static constexpr int kNoAnswer = -1;
  // The answer of a user who presses Enter: the button the box starts on.
  static constexpr int kEnter = -2;

  static Prompt Box(const QString& title, const QString& fragment, int answer) {
    return {PromptKind::MessageBox, title, fragment, QString::number(answer)};
  }
};

class ScriptedUi : public Ui {
 public:
  ~ScriptedUi() override;

  ScriptedUi& Expect(const Prompt& prompt);
  ScriptedUi& ExpectBox(const QString& title, const QString& fragment, int answer) {
    return Expect(Prompt::Box(title, fragment, answer));
  }
  // A page of the settings backup wizard (its title must equal the page's),
  // left with the button; the answer starts as the page shows its entries,
  // choice and ticks, and edit changes it.
  ScriptedUi& ExpectPage(const QString& title, WizardButton button, std::function<void(WizardAnswer&)> edit = {});
  // The user closes the progress window when its bar reaches value, or when
  // its caption or status line first shows a text with the fragment.
  void CloseProgressWindowAt(int value);
  void CloseProgressWindowAtStatus(const QString& fragment);
  // Runs look while each message box is shown (to see the state behind it).
  void WhileBoxShown(std::function<void()> look);

  // Fails the running test for every expectation not yet met, and forgets them.
  void VerifyAllAnswered();

  int MessageBox(const QString& text, int style, const QString& title) override;
  QString OpenFileDialog(const FileDialogRequest& request) override;
  QString SaveFileDialog(const FileDialogRequest& request) override;
  QString BrowseForFolder(const QString& prompt, const QString& startFolder) override;
  std::optional<QString> HexEntry(const QString& message) override;
  std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  void ShowLogPlot(const QString& csvPath) override;
  void SetCommStatus(const QString& text) override;
  void ShowFilesWritten(const QStringList& files) override;
  void SetPortLabel(const QString& text, const QString& toolTip) override;
  void OpenTextFile(const QString& path) override;
  void OpenFolder(const QString& folder) override;
  void OpenUrl(const QString& url) override;
  void OpenHelp(const QString& pagePath) override;
  void ShowVersionText(const QString& text, bool scrolling) override;
  void MarkVersionTextLastDetected() override;
  void OpenProgressWindow(const ProgressWindowFlags& flags, const QString& caption) override;
  void SetProgressCaption(const QString& text) override;
  void SetProgressStatus(const QString& text) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressValue(int value) override;
  void SetProgressRate(const QString& text) override;
  void DisableProgressWindow() override;
  void CloseProgressWindow() override;
  void ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) override;
  WizardAnswer ShowWizardPage(const WizardPageView& page) override;
  void CloseWizard() override;

  // The progress windows shown, as far as a test looks at them.
  struct ProgressRecord {
    int opened = 0;
    int closed = 0;
    bool open = false;
    QStringList captions, status, rates;
    int maximum = 0;
    int lastValue = 0;
  };
  ProgressRecord Progress() const;
  QStringList ChooserEntries() const;  // the names the chooser showed last
  QStringList Plots() const;           // the files whose plot was shown

  // What was shown, in order ("title|text" for boxes).
  QStringList Boxes() const;
  QStringList StatusLines() const;
  QStringList FilesWritten() const;  // of every action, one after the other
  QStringList OpenedFiles() const;  // files and folders handed to the desktop
  QStringList OpenedUrls() const;
  QStringList HelpPages() const;
  QString VersionText() const;
  // The version box's text is marked as the last unit detected.
  bool VersionTextMarked() const;
  QStringList FileDialogStarts() const;  // the folder each file or folder dialog started in
  // Every wizard page shown (busy ones too), and the last one in full.
  QStringList WizardTitles() const;
  WizardPageView LastWizardPage() const;
  bool WizardOpen() const;

 private:
  // The answer of the next expectation if it matches, else nothing (and a failure).
  std::optional<QString> Take(PromptKind kind, const QString& title, const QString& text);
  // The same for a dialog that answers a text: a null answer closes it
  // without one, as a cancelled dialog does.
  std::optional<QString> TakeText(PromptKind kind, const QString& title, const QString& text);
  // What was shown, recorded and read back under the lock.
  void Record(QStringList& shown, const QString& text) {
    QMutexLocker lock(&mutex_);
    shown << text;
  }
  // The user closes the progress window; called under the lock, it hands
  // back the box that a refusal shows (to be shown without the lock).
  std::function<void()> UserClosesProgressWindow();

  template <typename T>
  T Read(const T& shown) const {
    QMutexLocker lock(&mutex_);
    return shown;
  }

  mutable QMutex mutex_;
  std::deque<Prompt> expected_;
  QStringList plots_;
  QStringList boxes_, status_, written_, files_, urls_, help_, dialogStarts_;
  QString versionText_;
  bool versionTextMarked_ = false;
  ProgressRecord progress_;
  ProgressWindowFlags progressFlags_;
  int closeAtValue_ = -1;
  QString closeAtStatus_;
  std::function<void()> whileBoxShown_;
  QStringList chooserEntries_;
  std::deque<std::function<void(WizardAnswer&)>> wizardAnswers_;  // one per expected wizard page
  QStringList wizardTitles_;
  WizardPageView lastWizardPage_;
  bool wizardOpen_ = false;
};

}  // namespace orvane
