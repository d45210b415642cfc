#include "cli/TerminalUi.h"

namespace orvane {

namespace {

QString ButtonsText(int buttons) {
  switch (buttons) {
    case Mb::OkCancel: return QStringLiteral("[ok/cancel]");
    case Mb::YesNoCancel: return QStringLiteral("[yes/no/cancel]");
    case Mb::YesNo: return QStringLiteral("[yes/no]");
    default: return QStringLiteral("[ok]");
  }
}

// Message box texts end their lines with CR LF; a terminal wants LF.
QString ForTerminal(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

}  // namespace

TerminalUi::TerminalUi(FILE* in, FILE* out) : out_(out), in_(in) {}

std::optional<QString> TerminalUi::ReadAnswer() {
  out_.flush();
  QString line;
  if (!in_.readLineInto(&line)) return std::nullopt;
  return line.trimmed();
}

int TerminalUi::MessageBox(const QString& text, int style, const QString& title) {
  QMutexLocker lock(&mutex_);
  const int buttons = style & Mb::ButtonMask;
  out_ << "== " << title << " ==\n" << ForTerminal(text) << '\n' << ButtonsText(buttons) << '\n';
  if (buttons != Mb::OkCancel && buttons != Mb::YesNo && buttons != Mb::YesNoCancel) {
    out_.flush();
    return MbAnswer::Ok;  // nothing to decide: an information box only needs showing
  }
  const int safe = buttons == Mb::YesNo ? MbAnswer::No : MbAnswer::Cancel;
  for (;;) {
    const std::optional<QString> answer = ReadAnswer();
    if (!answer) {
      out_ << "(end of input: " << (safe == MbAnswer::No ? "no" : "cancel") << ")\n";
      out_.flush();
      return safe;
    }
    const QString a = answer->toLower();
    if (buttons != Mb::OkCancel && (a == QLatin1String("yes") || a == QLatin1String("y"))) return MbAnswer::Yes;
    if (buttons != Mb::OkCancel && (a == QLatin1String("no") || a == QLatin1String("n"))) return MbAnswer::No;
    if (buttons == Mb::OkCancel && a == QLatin1String("ok")) return MbAnswer::Ok;
    if (buttons != Mb::YesNo && a == QLatin1String("cancel")) return MbAnswer::Cancel;
    out_ << "Please answer " << ButtonsText(buttons) << '\n';
  }
}

QString TerminalUi::OpenFileDialog(const FileDialogRequest& request) {
  QMutexLocker lock(&mutex_);
  out_ << "== Open file (" << request.filter << ") in " << request.startFolder << " ==\n";
  return ReadAnswer().value_or(QString());
}

QString TerminalUi::SaveFileDialog(const FileDialogRequest& request) {
  QMutexLocker lock(&mutex_);
  out_ << "== Save file as (" << request.filter << "), proposed " << request.proposedName << " ==\n";
  return ReadAnswer().value_or(QString());
}

QString TerminalUi::BrowseForFolder(const QString& prompt) {
  QMutexLocker lock(&mutex_);
  out_ << "== Choose folder ==\n" << prompt << '\n';
  return ReadAnswer().value_or(QString());
}

std::optional<QString> TerminalUi::HexEntry(const QString& message) {
  QMutexLocker lock(&mutex_);
  out_ << "== Enter Hex String ==\n" << message << '\n';
  return ReadAnswer();
}

void TerminalUi::SetCommStatus(const QString& text) {
  QMutexLocker lock(&mutex_);
  if (text == lastStatus_ || text.isEmpty()) return;
  lastStatus_ = text;
  out_ << "  " << ForTerminal(text) << '\n';
  out_.flush();
}

void TerminalUi::SetPortLabel(const QString&, const QString&) {}

void TerminalUi::OpenTextFile(const QString& path) {
  QMutexLocker lock(&mutex_);
  out_ << "Report written to " << path << '\n';
  out_.flush();
}

void TerminalUi::OpenUrl(const QString& url) {
  QMutexLocker lock(&mutex_);
  out_ << "See " << url << '\n';
  out_.flush();
}

void TerminalUi::OpenHelp(const QString& pagePath) {
  QMutexLocker lock(&mutex_);
  out_ << "Help: " << pagePath << '\n';
  out_.flush();
}

void TerminalUi::ShowVersionText(const QString&, bool) {
  // The version text ends up in the closing message box; nothing to show twice.
}

void TerminalUi::OpenProgressWindow(const ProgressWindowFlags&, const QString&) {}

void TerminalUi::SetProgressCaption(const QString& text) {
  QMutexLocker lock(&mutex_);
  out_ << "== " << text.trimmed() << " ==\n";
  out_.flush();
}

void TerminalUi::SetProgressStatus(const QString& text) {
  QMutexLocker lock(&mutex_);
  progressStatus_ = text;
}

void TerminalUi::SetProgressRange(int minimum, int maximum) {
  QMutexLocker lock(&mutex_);
  progressMinimum_ = minimum;
  progressMaximum_ = maximum;
  progressTenths_ = 0;
}

void TerminalUi::SetProgressValue(int value) {
  QMutexLocker lock(&mutex_);
  const int span = progressMaximum_ - progressMinimum_;
  if (span <= 0) return;
  const int tenths = static_cast<int>(static_cast<int64_t>(value - progressMinimum_) * 10 / span);
  if (tenths <= progressTenths_) return;
  progressTenths_ = tenths;
  out_ << "  " << tenths * 10 << " %";
  if (!progressRate_.isEmpty()) out_ << ", " << progressRate_;
  if (!progressStatus_.isEmpty()) out_ << " (" << progressStatus_ << ')';
  out_ << '\n';
  out_.flush();
}

void TerminalUi::SetProgressRate(const QString& text) {
  QMutexLocker lock(&mutex_);
  progressRate_ = text;
}

void TerminalUi::DisableProgressWindow() {}
void TerminalUi::CloseProgressWindow() {}

void TerminalUi::ChooseDatamapEntries(QVector<DatamapEntryChoice>& entries, bool& overwrite) {
  QMutexLocker lock(&mutex_);
  out_ << "== Choose Datamap Entries ==\n";
  for (qsizetype i = 0; i < entries.size(); ++i)
    out_ << (entries[i].chosen ? "[x] " : "[ ] ") << i + 1 << ": chip " << entries[i].chip + 1 << ", "
         << entries[i].name.trimmed() << '\n';
  out_ << (overwrite ? "[x] " : "[ ] ") << "0: Overwrite old datamap\n"
       << "Numbers of the entries to tick or untick (empty: as shown):\n";
  const std::optional<QString> answer = ReadAnswer();
  if (!answer) return;
  for (const QString& word : answer->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int n = word.toInt(&ok);
    if (ok && n == 0) overwrite = !overwrite;
    if (ok && n >= 1 && n <= entries.size()) entries[n - 1].chosen = !entries[n - 1].chosen;
  }
}

}  // namespace orvane
