#include "cli/TerminalUi.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace orvane {

namespace {

QString ButtonsText(int buttons) {
  switch (buttons) {
    case Mb::OkCancel: return QStringLiteral("[ok/cancel]");
    case Mb::YesNoCancel: return QStringLiteral("[yes/no/cancel]");
    default: return QStringLiteral("[yes/no]");
  }
}

// Message box texts end their lines with CR LF; a terminal wants LF.
QString ForTerminal(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// The ending answer as the user would type it.
const char* AnswerWord(int answer) {
  switch (answer) {
    case MbAnswer::Yes: return "yes";
    case MbAnswer::No: return "no";
    case MbAnswer::Ok: return "ok";
    default: return "cancel";
  }
}

// A text with its numbers blanked: two texts of one shape are the same line
// counting on (a block number, a speed), not news.
QString Shape(QString text) {
  static const QRegularExpression kNumber(QStringLiteral("\\d+"));
  return text.replace(kNumber, QStringLiteral("#"));
}

// A box's closing line that asks for a click on OK: on a terminal nothing is
// clicked, and a box with nothing to answer goes on by itself.
QString WithoutClickLine(QString text) {
  static const QRegularExpression kClick(QStringLiteral("(\\r?\\n)+\\(?(Click|Press) \"?OK\"? to continue\\)?\\s*$"));
  return text.remove(kClick);
}

// The files a dialog's filter offers first: "*.csv" of
// "Comma Separated Values (*.csv)|*.csv|All Files (*.*)|*.*".
QString FirstPattern(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  return parts.size() > 1 ? parts[1] : filter;
}

// The signal that asked the command to stop (0: none), and the control of
// the job whose progress is shown, which such a signal asks for the stop at
// once: the job then sends nothing more, wherever it is (planning reads
// included). Lock-free atomics: the signal handler reads and writes them.
std::atomic<int> stopSignal{0};
std::atomic<JobControl*> shownJob{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<JobControl*>::is_always_lock_free);

void WriteNote(const char* text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::char_traits<char>::length(text));
  static_cast<void>(ignored);
}

void OnStopSignal(int signal) {
  JobControl* const job = shownJob.load();
  if (stopSignal.exchange(signal) != 0 || !job) {
    WriteNote("\norvane-cli: stopped at once\n");
    ::_exit(128 + signal);
  }
  // As the progress window's close: a job writing to the instrument goes on.
  if (job->Cancel())
    WriteNote("\norvane-cli: stopping after the step in hand (once more to stop at once)\n");
  else
    WriteNote("\norvane-cli: the upload is writing to the instrument and goes on: stopping it now could leave the "
              "instrument unusable (once more to stop at once; the next upload then offers to continue it)\n");
}

}  // namespace

QString FolderProblem(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.exists()) return QStringLiteral("no such folder");
  if (!info.isDir()) return QStringLiteral("not a folder");
  if (!info.isWritable()) return QStringLiteral("no permission to write in it");
  return {};
}

void TerminalUi::CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int TerminalUi::StopSignal() { return stopSignal.load(); }

TerminalUi::TerminalUi(FILE* in, FILE* out, FILE* progress, Clock* clock)
    : out_(out),
      in_(in),
      inFile_(in),
      progress_(progress),
      progressUpdating_(isatty(fileno(progress)) == 1),
      clock_(clock ? *clock : steadyClock_) {}

TerminalUi::~TerminalUi() {
  QMutexLocker lock(&mutex_);
  EndProgressLine();
}

QTextStream& TerminalUi::Out() {
  EndProgressLine();
  return out_;
}

void TerminalUi::EndProgressLine() {
  if (!progressLineOpen_) return;
  progressLineOpen_ = false;
  progress_ << '\n';
  progress_.flush();
}

void TerminalUi::ShowProgress(bool force) {
  const int span = progressMaximum_ - progressMinimum_;
  if (span <= 0) return;
  const int64_t now = clock_.MonotonicMs();
  const bool done = progressValue_ >= progressMaximum_;
  if (!force && now - progressShownMs_ < (progressUpdating_ ? kUpdatingLineMs : kPlainLineMs) &&
      !(done && progressUpdating_))
    return;
  progressShownMs_ = now;
  QString line = QStringLiteral("  %1 %").arg(static_cast<int64_t>(progressValue_ - progressMinimum_) * 100 / span);
  if (!progressRate_.isEmpty()) line += QStringLiteral(", ") + progressRate_;
  if (!progressStatus_.isEmpty()) line += QStringLiteral(" (") + ForTerminal(progressStatus_).trimmed() + QLatin1Char(')');
  if (progressUpdating_) {
    // Back to the line's start, the line, and the rest of an older and
    // longer line cleared.
    out_.flush();
    progress_ << '\r' << line << "\x1b[K";
    progressLineOpen_ = true;
  } else {
    progress_ << line << '\n';
  }
  progress_.flush();
}

std::optional<QString> TerminalUi::ReadSecret(const QString& prompt, const QString& again) {
  QMutexLocker lock(&mutex_);
  const int fd = fileno(inFile_);
  termios saved{};
  const bool terminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  const auto readLine = [&](const QString& shown) -> std::optional<QString> {
    if (terminal) {
      Out() << shown << ' ';
      out_.flush();
    }
    QString line;
    const bool read = in_.readLineInto(&line);
    if (terminal) {
      out_ << '\n';
      out_.flush();
    }
    if (!read) return std::nullopt;
    return line;
  };
  std::optional<QString> secret;
  for (;;) {
    secret = readLine(prompt);
    // Piped input is typed by nobody: once is enough.
    if (!secret || !terminal || again.isEmpty()) break;
    const std::optional<QString> second = readLine(again);
    if (!second || *second == *secret) {
      secret = second;
      break;
    }
    Out() << "The two entries are not the same; please type them again.\n";
    out_.flush();
  }
  if (terminal) tcsetattr(fd, TCSAFLUSH, &saved);
  return secret;
}

std::optional<QString> TerminalUi::ReadAnswer(const QString& question, const char* ending) {
  out_.flush();
  QString line;
  // A command asked to stop by a signal answers as at the end of input.
  const bool stopping = stopSignal.load() != 0;
  if (!stopping && in_.readLineInto(&line)) return line.trimmed();
  // An operation that asks the same again after its ending answer would ask
  // for ever.
  const bool cameBack = askedAfterEnd_.contains(question);
  askedAfterEnd_.insert(question);
  Out() << (stopping ? "(stopping: " : "(end of input: ") << (cameBack ? "no answer" : ending) << ")\n";
  out_.flush();
  if (cameBack && noAnswer_) noAnswer_();
  return std::nullopt;
}

int TerminalUi::MessageBox(const QString& text, int style, const QString& title) {
  QMutexLocker lock(&mutex_);
  const int buttons = style & Mb::ButtonMask;
  if (buttons != Mb::OkCancel && buttons != Mb::YesNo && buttons != Mb::YesNoCancel) {
    // Nothing to decide: an information box only needs showing (a title
    // that says the same as the text, once).
    if (!title.isEmpty() && title.trimmed() != text.trimmed())
      Out() << ForTerminal(title) << (title.back().isLetterOrNumber() ? ":\n" : "\n");
    Out() << ForTerminal(WithoutClickLine(text)) << '\n';
    out_.flush();
    return MbAnswer::Ok;
  }
  if (!title.isEmpty()) Out() << "== " << ForTerminal(title) << " ==\n";
  Out() << ForTerminal(text) << '\n' << ButtonsText(buttons) << '\n';
  const int ending = EndingAnswer(style);
  for (;;) {
    const std::optional<QString> answer = ReadAnswer(title + QLatin1Char('\n') + text, AnswerWord(ending));
    if (!answer) return ending;
    const QString a = answer->toLower();
    if (buttons != Mb::OkCancel && (a == QLatin1String("yes") || a == QLatin1String("y"))) return MbAnswer::Yes;
    if (buttons != Mb::OkCancel && (a == QLatin1String("no") || a == QLatin1String("n"))) return MbAnswer::No;
    // Yes and no answer an OK/Cancel question as what they mean there.
    if (buttons == Mb::OkCancel && (a == QLatin1String("ok") || a == QLatin1String("yes") || a == QLatin1String("y")))
      return MbAnswer::Ok;
    if (buttons == Mb::OkCancel && (a == QLatin1String("no") || a == QLatin1String("n"))) return MbAnswer::Cancel;
    if (buttons != Mb::YesNo && a == QLatin1String("cancel")) return MbAnswer::Cancel;
    Out() << "Please answer " << ButtonsText(buttons) << '\n';
  }
}

QString TerminalUi::OpenFileDialog(const FileDialogRequest& request) {
  QMutexLocker lock(&mutex_);
  Out() << "== Open file (" << FirstPattern(request.filter) << ") in " << request.startFolder << " ==\n";
  return ReadAnswer(QStringLiteral("open\n") + request.filter, "cancel").value_or(QString());
}

QString TerminalUi::SaveFileDialog(const FileDialogRequest& request) {
  QMutexLocker lock(&mutex_);
  // Where a window's dialog would start: the remembered folder, else here.
  const QString proposed = QFileInfo(QDir(request.startFolder), request.proposedName).absoluteFilePath();
  Out() << "== Save file as (" << FirstPattern(request.filter) << ") ==\n"
        << "Empty line: " << proposed << "; cancel: none\n";
  const std::optional<QString> answer = ReadAnswer(QStringLiteral("save\n") + request.proposedName, "cancel");
  if (!answer || answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0) return {};
  if (answer->isEmpty()) return proposed;
  return QFileInfo(*answer).absoluteFilePath();
}

QString TerminalUi::BrowseForFolder(const QString& prompt, const QString&) {
  QMutexLocker lock(&mutex_);
  Out() << "== Choose folder ==\n" << prompt << '\n';
  // A window's folder dialog offers only folders there are; a typed one is
  // checked before anything is done with it.
  for (;;) {
    const std::optional<QString> answer = ReadAnswer(QStringLiteral("folder\n") + prompt, "cancel");
    if (!answer || answer->isEmpty()) return {};
    const QString problem = FolderProblem(*answer);
    if (problem.isEmpty()) return QFileInfo(*answer).absoluteFilePath();
    Out() << *answer << ": " << problem << ". Please give another folder (empty line: none)\n";
  }
}

std::optional<QString> TerminalUi::HexEntry(const QString& message) {
  QMutexLocker lock(&mutex_);
  Out() << "== Enter Hex String ==\n" << message << '\n';
  return ReadAnswer(QStringLiteral("hex\n") + message, "cancel");
}

std::optional<QString> TerminalUi::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  QMutexLocker lock(&mutex_);
  Out() << "== " << title << " ==\n" << prompt << "\n[" << defaultText << "]\n";
  const std::optional<QString> answer = ReadAnswer(title + QLatin1Char('\n') + prompt, "cancel");
  if (answer && answer->isEmpty()) return defaultText;  // an empty line takes the text shown
  return answer;
}

void TerminalUi::ShowLogPlot(const QString& csvPath) {
  QMutexLocker lock(&mutex_);
  Out() << "To plot it: orvane-cli plot '" << csvPath << "' --columns COLUMN,... --out PLOT.png\n";
  out_.flush();
}

void TerminalUi::SetCommStatus(const QString& text) {
  QMutexLocker lock(&mutex_);
  if (text == lastStatus_ || text.isEmpty()) return;
  // The status line counting on while the bar moves is the progress line's.
  const bool running = progressMoved_ && Shape(text) == Shape(lastStatus_);
  lastStatus_ = text;
  // What the progress window's status line has just said (the port a search
  // tries) is not said twice.
  if (running || (shownJob.load() && text == progressStatus_)) return;
  Out() << "  " << ForTerminal(text) << '\n';
  out_.flush();
}

void TerminalUi::ShowUnseenStatus(const QString& text) { SetCommStatus(text); }

void TerminalUi::SetPortLabel(const QString&, const QString&) {}

void TerminalUi::OpenTextFile(const QString& path) {
  QMutexLocker lock(&mutex_);
  Out() << "Report written to " << path << '\n';
  out_.flush();
}

void TerminalUi::OpenUrl(const QString& url) {
  QMutexLocker lock(&mutex_);
  Out() << "See " << url << '\n';
  out_.flush();
}

void TerminalUi::OpenHelp(const QString& pagePath) {
  QMutexLocker lock(&mutex_);
  Out() << "Help: " << pagePath << '\n';
  out_.flush();
}

void TerminalUi::ShowVersionText(const QString&, bool) {
  // The version text ends up in the closing message box; nothing to show twice.
}

void TerminalUi::OpenProgressWindow(const ProgressWindowFlags& flags, const QString&) {
  QMutexLocker lock(&mutex_);
  // Kept for the life of the process: a signal handler may still hold the
  // control it found when the next window opens.
  shownJobs_.push_back(flags.job);
  // A command asked to stop runs no later job.
  if (flags.job && stopSignal.load() != 0) flags.job->Cancel();
  shownJob = flags.job.get();
}

void TerminalUi::SetProgressCaption(const QString& text) {
  QMutexLocker lock(&mutex_);
  Out() << text.trimmed() << '\n';
  out_.flush();
}

void TerminalUi::SetProgressStatus(const QString& text) {
  QMutexLocker lock(&mutex_);
  if (text == progressStatus_) return;
  const bool running = progressMoved_ && Shape(text) == Shape(progressStatus_);
  progressStatus_ = text;
  progressMoved_ = false;
  if (running) return;
  Out() << "  " << ForTerminal(text) << '\n';
  out_.flush();
}

void TerminalUi::SetProgressRange(int minimum, int maximum) {
  QMutexLocker lock(&mutex_);
  EndProgressLine();
  progressMinimum_ = minimum;
  progressMaximum_ = maximum;
  progressValue_ = minimum;
  progressShownMs_ = clock_.MonotonicMs();
}

void TerminalUi::SetProgressValue(int value) {
  QMutexLocker lock(&mutex_);
  progressMoved_ = progressMoved_ || value != progressValue_;
  progressValue_ = value;
  ShowProgress(false);
}

void TerminalUi::SetProgressRate(const QString& text) {
  QMutexLocker lock(&mutex_);
  // A speed counting on waits for the next progress line; a line of another
  // kind in its place (a retry) is shown at once, or a dead line would look
  // like a slow one until it fails.
  const bool news = !progressRate_.isEmpty() && !text.isEmpty() && Shape(text) != Shape(progressRate_);
  progressRate_ = text;
  if (news) ShowProgress(true);
}

void TerminalUi::DisableProgressWindow() {}
void TerminalUi::CloseProgressWindow() {
  QMutexLocker lock(&mutex_);
  shownJob = nullptr;
  EndProgressLine();
}

void TerminalUi::ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) {
  QMutexLocker lock(&mutex_);
  Out() << "== Choose Datamap Entries ==\n";
  for (qsizetype i = 0; i < entries.size(); ++i)
    Out() << (entries[i].chosen ? "[x] " : "[ ] ") << i + 1 << ": chip " << entries[i].chip + 1 << ", "
         << entries[i].name.trimmed() << '\n';
  Out() << (overwrite ? "[x] " : "[ ] ") << "0: Overwrite old datamap\n"
       << "Numbers of the entries to tick or untick (empty: as shown):\n";
  const std::optional<QString> answer = ReadAnswer(QStringLiteral("entries"), "as shown");
  if (!answer) return;
  for (const QString& word : answer->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int n = word.toInt(&ok);
    if (ok && n == 0) overwrite = !overwrite;
    if (ok && n >= 1 && n <= entries.size()) entries[n - 1].chosen = !entries[n - 1].chosen;
  }
}

}  // namespace orvane
