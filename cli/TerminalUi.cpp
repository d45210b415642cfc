#include "cli/TerminalUi.h"

#include <QRegularExpression>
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

// A question whose Yes gives up: "Do you wish to cancel this operation?",
// "Cancel backup of ...?", "... - Abort?".
bool AsksWhetherToStop(const QString& title, const QString& text) {
  static const QRegularExpression kQuestion(QStringLiteral("[^.!?\\r\\n]*\\?"));
  static const QRegularExpression kStop(QStringLiteral("\\b(cancel|abort)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
  for (const QString& part : {title, text}) {
    for (auto it = kQuestion.globalMatch(part); it.hasNext();)
      if (kStop.match(it.next().captured()).hasMatch()) return true;
  }
  return false;
}

// A text with its numbers blanked: two texts of one shape are the same line
// counting on (a block number, a speed), not news.
QString Shape(QString text) {
  static const QRegularExpression kNumber(QStringLiteral("\\d+"));
  return text.replace(kNumber, QStringLiteral("#"));
}

}  // namespace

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
  if (in_.readLineInto(&line)) return line.trimmed();
  // An operation that asks the same again after its ending answer would ask
  // for ever.
  const bool cameBack = askedAfterEnd_.contains(question);
  askedAfterEnd_.insert(question);
  Out() << "(end of input: " << (cameBack ? "no answer" : ending) << ")\n";
  out_.flush();
  if (cameBack && noAnswer_) noAnswer_();
  return std::nullopt;
}

int TerminalUi::MessageBox(const QString& text, int style, const QString& title) {
  QMutexLocker lock(&mutex_);
  const int buttons = style & Mb::ButtonMask;
  if (buttons != Mb::OkCancel && buttons != Mb::YesNo && buttons != Mb::YesNoCancel) {
    // Nothing to decide: an information box only needs showing.
    if (!title.isEmpty()) Out() << ForTerminal(title) << (title.back().isLetterOrNumber() ? ":\n" : "\n");
    Out() << ForTerminal(text) << '\n';
    out_.flush();
    return MbAnswer::Ok;
  }
  if (!title.isEmpty()) Out() << "== " << ForTerminal(title) << " ==\n";
  Out() << ForTerminal(text) << '\n' << ButtonsText(buttons) << '\n';
  int ending = MbAnswer::Cancel;
  const char* endingWord = "cancel";
  if (buttons == Mb::YesNo) {
    const bool yesEnds = AsksWhetherToStop(title, text);
    ending = yesEnds ? MbAnswer::Yes : MbAnswer::No;
    endingWord = yesEnds ? "yes" : "no";
  }
  for (;;) {
    const std::optional<QString> answer = ReadAnswer(title + QLatin1Char('\n') + text, endingWord);
    if (!answer) return ending;
    const QString a = answer->toLower();
    if (buttons != Mb::OkCancel && (a == QLatin1String("yes") || a == QLatin1String("y"))) return MbAnswer::Yes;
    if (buttons != Mb::OkCancel && (a == QLatin1String("no") || a == QLatin1String("n"))) return MbAnswer::No;
    if (buttons == Mb::OkCancel && a == QLatin1String("ok")) return MbAnswer::Ok;
    if (buttons != Mb::YesNo && a == QLatin1String("cancel")) return MbAnswer::Cancel;
    Out() << "Please answer " << ButtonsText(buttons) << '\n';
  }
}

QString TerminalUi::OpenFileDialog(const FileDialogRequest& request) {
  QMutexLocker lock(&mutex_);
  Out() << "== Open file (" << request.filter << ") in " << request.startFolder << " ==\n";
  return ReadAnswer(QStringLiteral("open\n") + request.filter, "cancel").value_or(QString());
}

QString TerminalUi::SaveFileDialog(const FileDialogRequest& request) {
  QMutexLocker lock(&mutex_);
  Out() << "== Save file as (" << request.filter << "), proposed " << request.proposedName << " ==\n";
  return ReadAnswer(QStringLiteral("save\n") + request.proposedName, "cancel").value_or(QString());
}

QString TerminalUi::BrowseForFolder(const QString& prompt) {
  QMutexLocker lock(&mutex_);
  Out() << "== Choose folder ==\n" << prompt << '\n';
  return ReadAnswer(QStringLiteral("folder\n") + prompt, "cancel").value_or(QString());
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
  if (running) return;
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

void TerminalUi::OpenProgressWindow(const ProgressWindowFlags&, const QString&) {}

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
