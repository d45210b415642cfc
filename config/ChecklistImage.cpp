#include "config/ChecklistImage.h"

#include <QStringList>
#include <optional>
#include <vector>

#include "config/InstrumentText.h"
#include "link/HexText.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"

namespace orvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr uint8_t kFill = 0xFF;  // string terminator and fill of the menu format
constexpr uint8_t kListEnd = 0x02;
constexpr uint8_t kLastLineEnd = 0x9E;
constexpr uint8_t kFirstTerminator = 0x9D;  // after line (or list name) 0; one less for each next
constexpr uint8_t kAreaEndByte = 0x30;
const QByteArray kDirectoryWord("\x80\x00\x00\x05", 4);

// ---- building ---------------------------------------------------------------

void AppendLong(QByteArray& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

void FillToFour(QByteArray& out) {
  while (out.size() % 4 != 0) out += char(kFill);
}

bool IsBlankText(const QString& text) { return text.trimmed().isEmpty(); }

// Cuts a page text into instrument lines of at most 40 characters; the
// instrument keeps the first 14. The menu format wraps words and takes any CR
// as a line end (dropping the character after it); the five-list format cuts
// at CR LF pairs only.
QStringList PageLines(const QString& text, bool wrapWords) {
  QStringList lines;
  qsizetype pos = 0;
  const qsizetype size = text.size();
  auto lineEndAt = [&](qsizetype p) {
    return p < size && text[p] == QLatin1Char('\r') &&
           (wrapWords || (p + 1 < size && text[p + 1] == QLatin1Char('\n')));
  };
  while (pos < size) {
    const qsizetype start = pos;
    qsizetype length = 0;
    bool endedByCr = false;
    while (pos < size && length < kChecklistLineChars) {
      if (lineEndAt(pos)) {
        pos += 2;  // the CR and the character after it
        endedByCr = true;
        break;
      }
      ++pos;
      ++length;
    }
    if (!endedByCr && length == kChecklistLineChars && pos < size) {
      if (lineEndAt(pos)) {
        pos += 2;
      } else if (wrapWords && text[pos - 1] != QLatin1Char(' ')) {
        if (text[pos] == QLatin1Char(' ')) {
          ++pos;
        } else {
          const qsizetype space = QStringView(text).mid(start, length).lastIndexOf(QLatin1Char(' '));
          if (space >= 0) {
            pos = start + space + 1;  // the cut word starts the next line
            length = space;
          }
        }
      }
    }
    lines << text.mid(start, length);
  }
  return lines;
}

// The page text of the five-list format: a blank page holds one space.
QString FiveListText(const QString& text) { return IsBlankText(text) ? QStringLiteral(" ") : text; }

QByteArray PageBody(const QString& text) {
  const QStringList lines = PageLines(text, true).mid(0, kChecklistMaxLines);
  QByteArray body;
  AppendLong(body, uint32_t(lines.size()));
  for (const QString& line : lines) {
    body += EncodeInstrumentText(line, 1);
    body += char(kFill);
  }
  FillToFour(body);
  return body;
}

// A directory level: the word 80 00 00 05, five names with their offsets, then
// the five parts; offsets count from the start of the level.
QByteArray DirectoryLevel(const std::array<QString, 5>& names, const std::array<QByteArray, 5>& parts) {
  std::array<QByteArray, 5> encoded;
  qsizetype headerSize = 4;
  for (int i = 0; i < 5; ++i) {
    encoded[i] = EncodeInstrumentText(names[i], 1);
    headerSize += (encoded[i].size() + 1 + 3) / 4 * 4 + 4;
  }
  QByteArray out = kDirectoryWord;
  uint32_t offset = uint32_t(headerSize);
  for (int i = 0; i < 5; ++i) {
    out += encoded[i];
    out += char(kFill);
    FillToFour(out);
    AppendLong(out, offset);
    offset += uint32_t(parts[i].size());
  }
  for (const QByteArray& part : parts) out += part;
  FillToFour(out);
  return out;
}

QByteArray BuildMenuImage(const ChecklistTables& tables) {
  std::array<QByteArray, 5> menus;
  for (int m = 0; m < kChecklistMenus; ++m) {
    std::array<QByteArray, 5> pages;
    for (int p = 0; p < kChecklistPages; ++p) pages[p] = PageBody(tables.pageTexts[m][p]);
    menus[m] = DirectoryLevel(tables.pageNames[m], pages);
  }
  return DirectoryLevel(tables.menuNames, menus);
}

QByteArray BuildFiveListImage(ChecklistTables& tables) {
  QByteArray out;
  for (int p = 0; p < kChecklistPages; ++p) {
    QString& name = tables.pageNames[0][p];
    if (IsBlankText(name)) name = kBlankName;
    const QStringList lines = PageLines(FiveListText(tables.pageTexts[0][p]), false).mid(0, kChecklistMaxLines);
    QByteArray list;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      list += EncodeInstrumentText(lines[i], 0);
      list += char(i + 1 < lines.size() ? kFirstTerminator - i : kLastLineEnd);
    }
    list += char(kListEnd);
    out += EncodeInstrumentText(name, 0);
    out += char(kFirstTerminator - p);
    const int length = p + 1 < kChecklistPages ? int(list.size()) : 0;
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += list;
  }
  return out;
}

// ---- parsing ----------------------------------------------------------------

// The image as byte values; -1 stands for a pair that is no hex.
std::vector<int> ImageBytes(const QByteArray& hex) {
  std::vector<int> bytes(size_t(hex.size() / 2));
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int hi = digit(hex[qsizetype(2 * i)]);
    const int lo = digit(hex[qsizetype(2 * i + 1)]);
    bytes[i] = (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
  }
  return bytes;
}

QByteArray Codes(const std::vector<int>& bytes, size_t from, size_t to) {
  QByteArray codes(qsizetype(to - from), Qt::Uninitialized);
  char* put = codes.data();
  // An unreadable pair shows as a space, like any byte outside the set.
  for (size_t i = from; i < to; ++i) *put++ = char(bytes[i] < 0 ? 0x40 : bytes[i]);
  return codes;
}

// Reads the menu format; each failure is the text reported to the user.
class MenuParser {
 public:
  MenuParser(ChecklistTables& tables, const std::vector<int>& bytes) : tables_(tables), bytes_(bytes) {}

  std::optional<QString> Parse() {
    std::array<size_t, 6> bounds{};
    if (auto e = Directory(0, bytes_.size(), tables_.menuNames, bounds)) return e;
    for (int m = 0; m < kChecklistMenus; ++m) {
      std::array<size_t, 6> pages{};
      if (auto e = Directory(bounds[m], bounds[m + 1], tables_.pageNames[m], pages)) return e;
      for (int p = 0; p < kChecklistPages; ++p)
        if (auto e = Page(pages[p], pages[p + 1], tables_.pageTexts[m][p])) return e;
    }
    return std::nullopt;
  }

 private:
  // A level from start to end: five names, stored as they are read, and the
  // spans of its five parts (bounds[i] to bounds[i + 1], the last to end).
  std::optional<QString> Directory(size_t start, size_t end, std::array<QString, 5>& names,
                                   std::array<size_t, 6>& bounds) {
    if (end - start < 4 || !Matches(start, kDirectoryWord)) return QStringLiteral("Invalid Menu ID/Size");
    size_t pos = start + 4;
    for (int i = 0; i < 5; ++i) {
      const size_t nameEnd = Find(pos, end, kFill);
      if (nameEnd == end) return QStringLiteral("Invalid String");
      const QString name = DecodeInstrumentText(Codes(bytes_, pos, nameEnd), 1);
      names[i] = IsBlankText(name) ? kBlankName : name;
      pos = nameEnd;
      while (pos < end && bytes_[pos] == kFill) ++pos;
      const std::optional<uint32_t> offset = Long(pos, end);
      if (!offset) return QStringLiteral("Invalid Offset");
      pos += 4;
      bounds[i] = start + *offset;
    }
    bounds[5] = end;
    // Every part must lie inside the level, behind its header, in order.
    for (int i = 0; i < 5; ++i)
      if (bounds[i] < pos || bounds[i] > bounds[i + 1]) return QStringLiteral("Invalid Offset");
    return std::nullopt;
  }

  std::optional<QString> Page(size_t start, size_t end, QString& text) {
    text.clear();
    const std::optional<uint32_t> count = Long(start, end);
    if (!count) return QStringLiteral("Invalid Line Count");
    // Counts from 2^31 up read as negative, so as no lines.
    const int lines = int32_t(*count) < 0 ? 0 : int(std::min<uint32_t>(*count, kChecklistMaxLines));
    size_t pos = start + 4;
    for (int i = 0; i < lines; ++i) {
      const size_t lineEnd = Find(pos, end, kFill);
      if (lineEnd == end) return QStringLiteral("Invalid String");
      text += DecodeInstrumentText(Codes(bytes_, pos, lineEnd), 1);
      if (i < kChecklistMaxLines - 1) text += kCrLf;
      pos = lineEnd + 1;
    }
    return std::nullopt;
  }

  bool Matches(size_t pos, const QByteArray& word) const {
    for (qsizetype i = 0; i < word.size(); ++i)
      if (bytes_[pos + size_t(i)] != uint8_t(word[i])) return false;
    return true;
  }

  size_t Find(size_t from, size_t end, int value) const {
    for (size_t i = from; i < end; ++i)
      if (bytes_[i] == value) return i;
    return end;
  }

  std::optional<uint32_t> Long(size_t pos, size_t end) const {
    if (end < 4 || pos > end - 4) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = pos; i < pos + 4; ++i) {
      if (bytes_[i] < 0) return std::nullopt;
      value = value << 8 | uint32_t(bytes_[i]);
    }
    return value;
  }

  ChecklistTables& tables_;
  const std::vector<int>& bytes_;
};

bool IsTerminator(int byte) { return byte >= 0x90 && byte <= 0x9F; }

// Reads the five-list format; it has no failure. An image that ends inside a
// list's name or length (an area never written holds only end bytes) ends the
// lists there: that list keeps what its name had, with no text.
std::optional<QString> ParseFiveList(ChecklistTables& tables, const std::vector<int>& bytes) {
  size_t pos = 0;
  for (int p = 0; p < kChecklistPages && pos < bytes.size(); ++p) {
    size_t nameEnd = pos;
    while (nameEnd < bytes.size() && !IsTerminator(bytes[nameEnd])) ++nameEnd;
    tables.pageNames[0][p] = DecodeInstrumentText(Codes(bytes, pos, nameEnd), 0);
    QString& text = tables.pageTexts[0][p];
    text.clear();
    if (nameEnd + 3 > bytes.size()) break;
    pos = nameEnd + 1;
    const bool lastList = bytes[pos] == 0 && bytes[pos + 1] == 0;
    pos += 2;
    for (int line = 0; pos < bytes.size();) {
      if (bytes[pos] == kListEnd) {
        ++pos;
        break;
      }
      size_t lineEnd = pos;
      while (lineEnd < bytes.size() && !IsTerminator(bytes[lineEnd])) ++lineEnd;
      if (line < kChecklistMaxLines) {
        text += DecodeInstrumentText(Codes(bytes, pos, lineEnd), 0);
        if (line < kChecklistMaxLines - 1) text += kCrLf;
      }
      ++line;
      pos = lineEnd + 1;
    }
    if (lastList) break;
  }
  return std::nullopt;
}

}  // namespace

QVector<ChecklistPageCut> ChecklistPagesCut(const ChecklistTables& tables, int format) {
  QVector<ChecklistPageCut> cut;
  const bool menus = IsMenuFormat(format);
  for (int m = 0; m < (menus ? kChecklistMenus : 1); ++m) {
    for (int p = 0; p < kChecklistPages; ++p) {
      const QString& text = tables.pageTexts[m][p];
      const QStringList lines = menus ? PageLines(text, true) : PageLines(FiveListText(text), false);
      if (lines.size() <= kChecklistMaxLines) continue;
      const QString& name = tables.pageNames[m][p];
      const QString page = menus ? tables.menuNames[m] + QStringLiteral(" / ") + name
                                 : (IsBlankText(name) ? kBlankName : name);
      cut.append({page, int(lines.size()), lines.mid(kChecklistMaxLines)});
    }
  }
  return cut;
}

QByteArray BuildChecklistImage(ChecklistTables& tables, int format) {
  return BytesToHex(IsMenuFormat(format) ? BuildMenuImage(tables) : BuildFiveListImage(tables));
}

bool ParseChecklistImage(Program& program, ChecklistTables& tables, const QByteArray& imageHex, int format) {
  const std::vector<int> bytes = ImageBytes(imageHex);
  const std::optional<QString> error =
      IsMenuFormat(format) ? MenuParser(tables, bytes).Parse() : ParseFiveList(tables, bytes);
  if (!error) return true;
  const QString title = QStringLiteral("Error retrieving checklists/datapanels");
  const QString text = program.settings.powerUserMode
                           ? title + QStringLiteral(": ") + *error
                           : title + QStringLiteral(".") + kCrLf + kCrLf +
                                 QStringLiteral("They may be corrupted. Please try again,") + kCrLf +
                                 QStringLiteral("or create new checklists/datapanels.");
  program.Log(QStringLiteral("ParseChecklistImage: ") + *error);
  SafeMsgBox(program, text, Mb::Ok, title);
  return false;
}

bool StoreChecklistImage(Program& program, ChipImages& chips, const ChecklistArea& area, const QByteArray& imageHex) {
  const QByteArray image = HexToBytes(imageHex);
  const qsizetype areaBytes = qsizetype(area.blockTotal) * kBlockBytes;
  if (image.size() > areaBytes) {
    SafeMsgBox(program,
               QStringLiteral("Your checklists are too large. ") + kCrLf + QStringLiteral("Your checklists would take up ") +
                   QString::number(image.size()) + QStringLiteral(" bytes, ") + QStringLiteral("but there are only ") +
                   QString::number(areaBytes) + QStringLiteral(" bytes available. ") + kCrLf +
                   QStringLiteral("Please make your checklists smaller and try again."),
               Mb::Ok | Mb::IconError, QStringLiteral("Checklists too large"));
    return false;
  }
  if (area.chip < 0 || area.chip >= kMaxChips || area.sectionIndex < 0 ||
      area.sectionIndex >= chips[area.chip].sections.size())
    return false;  // no area was found; FindChecklistArea has said so
  ChipImage& chip = chips[area.chip];
  // The image, cut to whole blocks filled with the end byte, and one block of
  // end bytes behind it when the area has room for one.
  const qsizetype dataBlocks = (image.size() + kBlockBytes - 1) / kBlockBytes;
  const qsizetype blocks = std::min<qsizetype>(dataBlocks + 1, area.blockTotal);
  if (chip.blocks.size() < size_t(area.startBlock + blocks)) chip.blocks.resize(size_t(area.startBlock + blocks));
  for (qsizetype b = 0; b < blocks; ++b) {
    CachedBlock& block = chip.blocks[size_t(area.startBlock + b)];
    block.data.fill(kAreaEndByte);
    const qsizetype from = b * kBlockBytes;
    for (qsizetype i = from; i < std::min(image.size(), from + kBlockBytes); ++i) block.data[size_t(i - from)] = uint8_t(image[i]);
    block.loaded = true;
    block.marked = true;
  }
  chip.sections[area.sectionIndex].modified = true;
  return true;
}

}  // namespace orvane
