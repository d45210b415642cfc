/*
 * Reads and writes checklist files as Latin-1 text, one line at a time. Writing always uses the
 * version-2 layout: the version key and "2", then for each menu its name, and for each page its
 * name, its text lines and an end-of-list line. Reading picks the layout from the first line. If
 * it holds the version key, version 2 is read. Otherwise the first line gives a page count, and
 * each page follows as a name, a line count and that many lines, all into menu 0.
 */
#include "config/ChecklistFile.h"

#include <optional>

namespace orvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Lines end at CR LF, a lone CR or a lone LF; the last line needs no end.
class LineReader {
 public:
  explicit LineReader(const QByteArray& content) : content_(content) {}

  // A line never includes its end. At the end of the content, nothing is returned, so a final CR
  // LF yields no empty extra line.
  std::optional<QString> Next() {
    if (pos_ >= content_.size()) return std::nullopt;
    qsizetype end = pos_;
    while (end < content_.size() && content_[end] != '\r' && content_[end] != '\n') ++end;
    const QString line = QString::fromLatin1(content_.constData() + pos_, end - pos_);
    pos_ = end;
    if (pos_ < content_.size() && content_[pos_] == '\r') ++pos_;
    // An LF is taken when it follows the CR just taken, or when it is the line's own end. "a\n\nb"
    // therefore gives "a", an empty line, then "b".
    if (pos_ < content_.size() && content_[pos_] == '\n' && (pos_ == end || content_[pos_ - 1] == '\r')) ++pos_;
    return line;
  }

  bool AtEnd() const { return pos_ >= content_.size(); }

 private:
  // The reader refers to the content, which must outlive it.
  const QByteArray& content_;
  qsizetype pos_ = 0;
};

// The number a line starts with (after blanks), 0 when it starts with none.
int LeadingNumber(const QString& line) {
  // "+12x" gives 12, "-7" gives -7, and a lone "-" or "abc" gives 0; only ASCII digits count, and
  // the value stops growing at INT32_MAX.
  const QString text = line.trimmed();
  qsizetype i = 0;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
  qint64 value = 0;
  for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i)
    value = std::min<qint64>(value * 10 + (text[i].unicode() - '0'), INT32_MAX);
  return int(text.startsWith(QLatin1Char('-')) ? -value : value);
}

QString NameOrBlank(const QString& name) { return name.trimmed().isEmpty() ? kBlankName : name; }

const QString kPastEnd = QStringLiteral("Input past end of file");

bool ReadVersion1(LineReader& in, const QString& first, ChecklistTables& tables, QString& error) {
  // Every name is reset to kBlankName and every text emptied, so menus and pages the file leaves
  // out do not keep earlier values.
  for (auto& names : tables.pageNames) names.fill(kBlankName);
  tables.menuNames.fill(kBlankName);
  for (auto& texts : tables.pageTexts) texts.fill(QString());
  // The count is capped at kChecklistPages, and a negative count reads no pages. A file that ends
  // between pages stops the loop without an error.
  const int lists = std::min(LeadingNumber(first), kChecklistPages);
  for (int p = 0; p < lists && !in.AtEnd(); ++p) {
    const auto name = in.Next();
    const auto count = in.Next();
    // A missing name means the count is missing too, so this one check covers both.
    if (!count) {
      error = kPastEnd;
      return false;
    }
    tables.pageNames[0][p] = NameOrBlank(*name);
    for (int i = LeadingNumber(*count); i > 0; --i) {
      const auto line = in.Next();
      if (!line) {
        error = kPastEnd;
        return false;
      }
      tables.pageTexts[0][p] += *line + kCrLf;
    }
  }
  return true;
}

bool ReadVersion2(LineReader& in, ChecklistTables& tables, QString& error) {
  // Every menu and page must be present, and each page text runs until a line equal to kEndOfList.
  // On failure the tables are left part-filled, which is why LoadChecklistFile reads into a copy.
  for (int m = 0; m < kChecklistMenus; ++m) {
    const auto menu = in.Next();
    if (!menu) {
      error = kPastEnd;
      return false;
    }
    tables.menuNames[m] = NameOrBlank(*menu);
    for (int p = 0; p < kChecklistPages; ++p) {
      const auto name = in.Next();
      if (!name) {
        error = kPastEnd;
        return false;
      }
      tables.pageNames[m][p] = NameOrBlank(*name);
      QString& text = tables.pageTexts[m][p];
      text.clear();
      for (;;) {
        const auto line = in.Next();
        if (!line) {
          error = kPastEnd;
          return false;
        }
        if (*line == kEndOfList) break;
        text += *line + kCrLf;
      }
    }
  }
  return true;
}

}  // namespace

int ChecklistFileVersion(const QByteArray& content) {
  const QString first = LineReader(content).Next().value_or(QString());
  const qsizetype key = first.indexOf(kChecklistFileVersionKey);
  // A first line without the key is version 1; otherwise it is the number after the key, with "…2"
  // giving 2 and no digits giving 0.
  return key < 0 ? 1 : LeadingNumber(first.mid(key + kChecklistFileVersionKey.size()));
}

QByteArray ChecklistFileContent(const ChecklistTables& tables) {
  QString text = kChecklistFileVersionKey + QStringLiteral("2") + kCrLf;
  for (int m = 0; m < kChecklistMenus; ++m) {
    text += tables.menuNames[m] + kCrLf;
    for (int p = 0; p < kChecklistPages; ++p) {
      const QString& page = tables.pageTexts[m][p];
      text += tables.pageNames[m][p] + kCrLf + page;
      // A text whose last line has no line end still gets one before the end line.
      if (!page.isEmpty() && !page.endsWith(kCrLf)) text += kCrLf;
      text += kEndOfList + kCrLf;
    }
  }
  return text.toLatin1();
}

bool ReadChecklistFile(const QByteArray& content, ChecklistTables& tables, QString& error) {
  LineReader in(content);
  const QString first = in.Next().value_or(QString());
  // Files that name their version are written in the version-2 layout.
  if (first.contains(kChecklistFileVersionKey)) return ReadVersion2(in, tables, error);
  return ReadVersion1(in, first, tables, error);
}

}  // namespace orvane
