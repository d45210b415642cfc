#include "config/InstrumentText.h"

#include <array>

namespace orvane {

namespace {

constexpr uint8_t kMenuOneSpace = 0x40;
constexpr uint8_t kMenuTwoSpaces = 0x50;
constexpr uint8_t kMenuSevenSpaces = 0x78;
constexpr int kMenuLongestRun = 7;
constexpr uint8_t kFiveListSpace = 0x43;

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }

// Menu-set code of a character; -1 for characters the set lacks (shown as spaces).
int MenuCode(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'Z') return 0x0A + (c - u'A');
  switch (c) {
    case u'.': return 0x24;
    case u':': return 0x25;
    case u'/': return 0x2A;
    case u'-': return 0x2B;
    case u'+': return 0x2C;
    case u'%': return 0x2D;
    case u'^': return 0x2F;
    case u'#': return 0x30;
    case u'(': return 0x31;
    case u')': return 0x32;
    case u'?': return 0x33;
    default: return -1;
  }
}

int FiveListCode(char16_t c) {
  if (c >= u'A' && c <= u'Z') return 10 + (c - u'A');
  if (c >= u'0' && c <= u'9') return 36 + (c - u'0');
  switch (c) {
    case u'.': return 46;
    case u':': return 47;
    case u'/': return 51;
    case u'-': return 52;
    case u'|': return 56;
    default: return kFiveListSpace;
  }
}

// Byte -> character tables, built once from the code functions above.
struct DecodeTables {
  std::array<char, 128> menu{};   // 0 where the byte stands for spaces
  std::array<char, 256> fiveList{};
  DecodeTables() {
    menu.fill(0);
    fiveList.fill(' ');
    for (int c = 32; c < 127; ++c) {
      const int m = MenuCode(char16_t(c));
      if (m >= 0) menu[m] = char(c);
      const int f = FiveListCode(char16_t(c));
      if (f != kFiveListSpace) fiveList[f] = char(c);
    }
  }
};

const DecodeTables& Tables() {
  static const DecodeTables tables;
  return tables;
}

// Writes the codes of a run of spaces at out; returns the position after them.
char* PutSpaceRun(char* out, int run) {
  for (; run > kMenuLongestRun; run -= kMenuLongestRun) *out++ = char(kMenuSevenSpaces);
  if (run == 1) *out++ = char(kMenuOneSpace);
  else if (run > 1) *out++ = char(kMenuOneSpace + 8 * run);
  return out;
}

int MenuSpaces(uint8_t code) {
  if (code >= kMenuTwoSpaces) return (code - kMenuTwoSpaces) / 8 + 2;
  return 1;
}

}  // namespace

QByteArray EncodeInstrumentText(const QString& text, int format) {
  // No character takes more than one code, so the text's length is enough.
  QByteArray out(text.size(), Qt::Uninitialized);
  char* put = out.data();
  if (!IsMenuFormat(format)) {
    for (QChar c : text) *put++ = char(FiveListCode(AsciiUpper(c.unicode())));
    return out;
  }
  int run = 0;  // spaces waiting for a character to follow them
  for (QChar c : text) {
    const int code = MenuCode(AsciiUpper(c.unicode()));
    if (code < 0) {
      ++run;
      continue;
    }
    put = PutSpaceRun(put, run);
    run = 0;
    *put++ = char(code);
  }
  out.truncate(put - out.constData());
  return out;
}

QString DecodeInstrumentText(const QByteArray& codes, int format) {
  const DecodeTables& tables = Tables();
  // A code stands for seven spaces at most.
  QString out(codes.size() * kMenuLongestRun, Qt::Uninitialized);
  QChar* put = out.data();
  for (char byte : codes) {
    const uint8_t b = uint8_t(byte);
    if (!IsMenuFormat(format)) {
      *put++ = QLatin1Char(tables.fiveList[b]);
      continue;
    }
    const uint8_t code = b & 0x7F;  // the top bit carries no meaning
    const char c = tables.menu[code];
    if (c != 0) {
      *put++ = QLatin1Char(c);
      continue;
    }
    for (int i = MenuSpaces(code); i > 0; --i) *put++ = QLatin1Char(' ');
  }
  out.truncate(put - out.constData());
  return out;
}

QString NormaliseInstrumentText(const QString& text, int format) {
  QString out;
  out.reserve(text.size());
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) continue;
    out += DecodeInstrumentText(EncodeInstrumentText(text.mid(start, i - start), format), format);
    if (i < text.size()) out += text[i];
    start = i + 1;
  }
  return out;
}

}  // namespace orvane
