/*
 * Reads, writes and merges the settings file, and places a stored window on the screens.
 * SettingsReader turns the bytes into one text and hands out values either as whole lines or as
 * fields ended by a comma or a line break, throwing ReadError on a missing or bad value.
 * ReadValues consumes them in file order, each guarded by the format version, so a value skipped
 * or read out of turn shifts every later one. WriteSettingsFile emits version 18 one value per
 * line in that same order, and MergeSettingsFile combines copies line by line.
 */
#include "shell/Settings.h"

#include <QLocale>
#include <algorithm>
#include <stdexcept>

#include "platform/PortMap.h"
#include "shell/TextLine.h"

namespace orvane {

namespace {

// Reads the file the way it was always read: some values as comma-separated
// fields, others as whole lines. Throws ReadError when a value is missing or
// does not convert.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SettingsReader {
 public:
  // Each line is decoded on its own and rejoined with a bare newline, so pos_ indexes the decoded
  // text rather than the bytes.
  explicit SettingsReader(const QByteArray& content) {
    // Line by line: a file written before the settings were kept in UTF-8
    // holds Latin-1 folder names and texts.
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) text_ += QLatin1Char('\n');
      text_ += DecodeTextLine(lines[i]);
    }
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  int LineNumber() const { return line_; }

  // Takes everything up to the next CR or LF, untrimmed, then steps past one break; an empty line
  // gives the empty text.
  QString Line() {
    if (AtEnd()) throw ReadError("Input past end of file");
    const qsizetype end = LineEnd();
    const QString value = text_.mid(pos_, end - pos_);
    pos_ = end;
    SkipLineBreak();
    return value;
  }

  // Skips leading blanks, takes text up to a comma or a break, and consumes that comma or break.
  // "12, 34\r\n" gives "12" and then "34", so values on one line and values on separate lines read
  // alike.
  QString Field() {
    if (AtEnd()) throw ReadError("Input past end of file");
    while (pos_ < text_.size() && (text_[pos_] == QLatin1Char(' ') || text_[pos_] == QLatin1Char('\t'))) ++pos_;
    qsizetype end = pos_;
    while (end < text_.size() && text_[end] != QLatin1Char(',') && !IsBreak(text_[end])) ++end;
    const QString value = text_.mid(pos_, end - pos_).trimmed();
    pos_ = end;
    if (pos_ < text_.size() && text_[pos_] == QLatin1Char(',')) ++pos_;
    else SkipLineBreak();
    return value;
  }

  bool FlagField() {
    const QString value = Field();
    // "True" and "False" match in any letter case, "#TRUE#" and "#FALSE#" only exactly; anything
    // else, the empty field included, throws.
    if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || value == QLatin1String("#TRUE#")) return true;
    if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || value == QLatin1String("#FALSE#")) return false;
    throw ReadError(Describe(value, "is not True or False"));
  }

  int IntField() { return ToInt(Field()); }
  int IntLine() { return ToInt(Line()); }

  double RealField() {
    const QString value = Field();
    bool ok = false;
    // The C locale expects a decimal point whatever the user's locale is, matching what NumberLine
    // writes.
    const double number = QLocale::c().toDouble(value, &ok);
    if (!ok) throw ReadError(Describe(value, "is not a number"));
    return number;
  }

 private:
  static bool IsBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

  qsizetype LineEnd() const {
    qsizetype end = pos_;
    while (end < text_.size() && !IsBreak(text_[end])) ++end;
    return end;
  }

  // Takes CR, LF or CR LF as one break, and counts a line even at the very end of the text, where
  // there is no break.
  void SkipLineBreak() {
    if (pos_ < text_.size() && text_[pos_] == QLatin1Char('\r')) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == QLatin1Char('\n')) ++pos_;
    ++line_;
  }

  std::string Describe(const QString& value, const char* what) const {
    return QStringLiteral("line %1: \"%2\" %3").arg(line_).arg(value, QLatin1String(what)).toStdString();
  }

  // Surrounding blanks are trimmed first, so " 18 " gives 18.
  int ToInt(const QString& raw) {
    bool ok = false;
    const int number = raw.trimmed().toInt(&ok);
    if (!ok) throw ReadError(Describe(raw.trimmed(), "is not a whole number"));
    return number;
  }

  QString text_;
  qsizetype pos_ = 0;
  int line_ = 1;
};

// The exact words FlagField accepts back.
QString FlagLine(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Values missing from an older version keep whatever settings already held, unless a branch below
// sets a default.
void ReadValues(SettingsReader& in, int version, Settings& s, QSize screenTwips, const QString& programFolder,
                int productCount, SettingsReadResult& result) {
  if (version >= 3) {
    // Versions 3 to 17 keep a flag here that is read only to stay in step and is then ignored,
    // with power-user mode turned off.
    const bool first = in.FlagField();
    if (version >= 18) {
      s.powerUserMode = first;
      s.powerUserDev = in.FlagField();
      // A mode read from the file counts as persisted, so the next write keeps it.
      s.powerUserPersist = s.powerUserMode;
    } else {
      s.powerUserMode = false;
      s.powerUserDev = false;
    }
  }
  if (version >= 4) {
    s.showSplash = in.FlagField();
    if (version >= 13) s.enableOem = in.FlagField();
    s.askIfConnected = in.FlagField();
    s.noHandshaking = in.FlagField();
    s.showDatamapReport = in.FlagField();
    s.hideNonFatalErrors = in.FlagField();
  }
  if (version >= 5) s.promptHigherDatamap = in.FlagField();
  if (version >= 17) s.disableScreenSaver = in.FlagField();
  if (version >= 6)
    // Kept to what the instrument's twelve bits hold, so that a value edited
    // into the file can never be sent wrapped.
    for (int& speed : s.airspeedColorSpeeds) speed = std::clamp(in.IntField(), 0, kMaxAirspeed);
  if (version >= 7) {
    s.magneticInclination = in.RealField();
    // Versions 7 to 9 hold one more field after the inclination; it is read and dropped.
    if (version <= 9) in.Field();
  }
  if (version >= 8) {
    s.backupFolder = in.Line();
    s.uploadFolder = in.Line();
    s.checklistFolder = in.Line();
  } else {
    s.backupFolder = s.uploadFolder = s.checklistFolder = programFolder;
  }
  s.datalogFolder = version >= 16 ? in.Line() : programFolder;

  // All five placement values are read even when the screen size differs, so that the later values
  // stay aligned.
  const int width = in.IntField();
  const int height = in.IntField();
  result.window.state = in.IntLine();
  result.window.top = in.IntLine();
  result.window.left = in.IntLine();
  if (width != screenTwips.width() || height != screenTwips.height())
    result.logLines << QStringLiteral("Screen Width/Height changed. Window positions will not be loaded.");
  else
    result.windowUsable = true;

  if (version >= 2) s.commPortNumber = PortMap::InRange(in.IntLine());
  s.holdPort = version >= 11 ? in.FlagField() : false;
  // Hold is forced off unless power-user mode is on, whatever the file says.
  if (!s.powerUserMode) s.holdPort = false;
  if (version >= 9) {
    const int index = in.IntLine();
    // The valid range is -1 to productCount - 1; with 5 products, 5 throws. The line is reported
    // as LineNumber() - 1 because IntLine has already counted its break.
    if (index < -1 || index >= productCount)
      throw ReadError(QStringLiteral("line %1: product index %2 is not in the product list")
                          .arg(in.LineNumber() - 1)
                          .arg(index)
                          .toStdString());
    result.productIndex = index;
    result.productIndexRead = true;
  }
  if (version == 12 || version == 13) {
    // Versions 12 and 13 carry three lines that are skipped.
    for (int i = 0; i < 3; ++i) in.Line();
  }
  if (version >= 15) {
    s.oemBackupFolder = in.Line();
    s.oemCompanyName = in.Line();
    s.oemContactText = in.Line();
    s.oemPassword = in.Line();
    for (int& flag : s.oemLockFlags) flag = in.IntLine();
  } else {
    // Files older than version 15 get the OEM defaults, with the password cleared and all four
    // lock flags at zero.
    s.oemBackupFolder = programFolder;
    s.oemCompanyName = QStringLiteral("(Your Company Name)");
    s.oemContactText = QStringLiteral("Visit https://www.example.com/your-company");
    s.oemPassword.clear();
    s.oemLockFlags = {};
  }
}

}  // namespace

QString NumberLine(double value) {
  // Fixed notation: the shortest general form would print 100000 as "1e+05",
  // which no whole-number reader takes.
  const QString digits = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
  // A non-negative value gets a space where a sign would go, and every value gets a trailing
  // space: 100000 gives " 100000 ".
  return (value >= 0 ? QStringLiteral(" ") : QString()) + digits + QLatin1Char(' ');
}

SettingsReadResult ReadSettingsFile(const QByteArray& content, Settings& settings, QSize screenTwips,
                                    const QString& programFolder, int productCount) {
  SettingsReadResult result;
  SettingsReader in(content);
  QString first;
  try {
    // Only empty content throws here; settings are then left untouched.
    first = in.Line();
  } catch (const ReadError& e) {
    result.logLines << QStringLiteral("File Error Trapped: ") + QString::fromStdString(e.what());
    return result;
  }
  bool numeric = false;
  const int version = first.trimmed().toInt(&numeric);
  // More than seven characters, or text that is not a whole number, is refused before any value is
  // read: " 18 " passes, "18abc" does not.
  if (first.size() > 7 || !numeric) {
    result.logLines << QStringLiteral("File error: Non-numeric file version (") + first + QLatin1Char(')');
    return result;
  }
  // A newer file is refused whole instead of being read partly in the wrong order.
  if (version > kSettingsFileVersion) {
    result.logLines << QStringLiteral("File error: File version (") + QString::number(version) +
                           QStringLiteral(") is too large (expected ") + QString::number(kSettingsFileVersion) +
                           QLatin1Char(')');
    return result;
  }
  try {
    // After a ReadError, result keeps whatever placement and product index had been set by then.
    ReadValues(in, version, settings, screenTwips, programFolder, productCount, result);
  } catch (const ReadError& e) {
    result.logLines << QStringLiteral("File Error Trapped: ") + QString::fromStdString(e.what());
  }
  return result;
}

QByteArray WriteSettingsFile(const Settings& s, QSize screenTwips, const WindowPlacement& window, int productIndex) {
  QStringList lines;
  lines << NumberLine(kSettingsFileVersion);
  // The power-user flags are written true only when persisted, so a mode that was only for this
  // session reads back as off.
  lines << FlagLine(s.powerUserPersist && s.powerUserMode) << FlagLine(s.powerUserPersist && s.powerUserDev);
  lines << FlagLine(s.showSplash) << FlagLine(s.enableOem) << FlagLine(s.askIfConnected) << FlagLine(s.noHandshaking)
        << FlagLine(s.showDatamapReport) << FlagLine(s.hideNonFatalErrors) << FlagLine(s.promptHigherDatamap)
        << FlagLine(s.disableScreenSaver);
  for (int speed : s.airspeedColorSpeeds) lines << NumberLine(speed);
  lines << NumberLine(s.magneticInclination);
  lines << s.backupFolder << s.uploadFolder << s.checklistFolder << s.datalogFolder;
  lines << NumberLine(screenTwips.width()) << NumberLine(screenTwips.height());
  lines << NumberLine(window.state) << NumberLine(window.top) << NumberLine(window.left);
  lines << NumberLine(s.commPortNumber) << FlagLine(s.holdPort) << NumberLine(productIndex);
  lines << s.oemBackupFolder << s.oemCompanyName << s.oemContactText;
  lines << QString();  // the OEM password is never written to disk
  for (int flag : s.oemLockFlags) lines << NumberLine(flag);
  QByteArray out;
  // Every line, the last one included, ends in CR LF, so splitting the output on LF gives 38
  // pieces for 37 lines.
  for (QString line : lines) {
    // A stored text ends at its line break, so one inside it would shift every later line.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    out += line.toUtf8() + "\r\n";
  }
  return out;
}

QRect OntoScreens(const QRect& window, const QList<QRect>& screens) {
  if (screens.isEmpty() || window.isEmpty()) return window;
  // The top edge is the handle: a strip of it wide enough to take with the
  // mouse must be on some screen.
  constexpr int kGripHeight = 24;
  constexpr int kGripWidth = 80;
  const QRect grip(window.left(), window.top(), window.width(), std::min(kGripHeight, window.height()));
  for (const QRect& screen : screens) {
    const QRect onScreen = grip.intersected(screen);
    // The strip's own top row must lie on the screen, so a window whose top edge sits just above a
    // screen does not count.
    if (onScreen.width() >= std::min(kGripWidth, window.width()) && onScreen.top() == window.top()) return window;
  }
  const auto overlap = [&window](const QRect& screen) {
    const QRect common = window.intersected(screen);
    // The area is computed in 64 bits so that large rectangles cannot overflow int.
    return static_cast<int64_t>(common.width()) * common.height();
  };
  // A screen replaces the first only on a strictly larger overlap, so with no overlap at all the
  // first screen is chosen.
  const QRect* target = &screens.first();
  for (const QRect& screen : screens)
    if (overlap(screen) > overlap(*target)) target = &screen;
  QRect moved = window;
  // min keeps the right edge inside (right() is inclusive, hence + 1), and then max pulls the left
  // edge in. A 400-wide window at x = -390 on a 1920-wide screen at 0 gets max(0, min(-390, 1520))
  // = 0, and a window wider than the screen starts at its left edge.
  moved.moveLeft(std::max(target->left(), std::min(window.left(), target->right() + 1 - window.width())));
  moved.moveTop(std::max(target->top(), std::min(window.top(), target->bottom() + 1 - window.height())));
  return moved;
}

QByteArray MergeSettingsFile(const QByteArray& base, const QByteArray& mine, const QByteArray& onDisk) {
  const QList<QByteArray> baseLines = base.split('\n');
  const QList<QByteArray> mineLines = mine.split('\n');
  const QList<QByteArray> diskLines = onDisk.split('\n');
  // With a different line count, or a disk copy already equal to mine, there is nothing to merge.
  if (baseLines.size() != mineLines.size() || diskLines.size() != mineLines.size() || onDisk == mine) return mine;
  QByteArray merged;
  for (qsizetype i = 0; i < mineLines.size(); ++i) {
    // Each piece keeps its CR, so the output stays CR LF. Where base and mine have " 3 " but disk
    // has " 5 ", " 5 " is kept; if mine has " 7 ", " 7 " wins.
    merged += mineLines[i] != baseLines[i] ? mineLines[i] : diskLines[i];
    if (i + 1 < mineLines.size()) merged += '\n';
  }
  return merged;
}

}  // namespace orvane
