/*
 * Converts between the program's hex text and raw bytes, 32-bit numbers and Latin-1 text. Every
 * hex digit is read through one 256-entry table. The readers answer unreadable input with a fixed
 * value (-1, 0 or a zero byte) instead of failing.
 */
#include "link/HexText.h"

#include <array>
#include <cstdint>

namespace orvane {

namespace {

// Hex digits of either case and their values; -1 for every other byte. A
// table, as packages of a large chip run millions of digits through here.
constexpr std::array<int8_t, 256> kDigitValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = values[c + ('a' - 'A')] = static_cast<int8_t>(c - 'A' + 10);
  return values;
}();

// The cast to uint8_t makes characters above 127, which are negative where char is signed, index
// 128 to 255 and not before the table.
int DigitValue(char c) { return kDigitValues[static_cast<uint8_t>(c)]; }

constexpr char kDigits[] = "0123456789ABCDEF";

template <typename Text>
Text SafeMidImpl(const Text& text, qsizetype start, qsizetype length) {
  // Positions count from 1, so start 1 is mid's index 0; SafeMid("ABCDEF", 5, 4) gives "EF".
  if (start < 1) start = 1;
  if (start > text.size() || length <= 0) return Text();
  return text.mid(start - 1, length);
}

// Reads up to eight digits as an unsigned 32-bit value; false if unreadable.
bool ReadHex32(const QByteArray& hex, uint32_t& value) {
  // Allowing at most eight digits keeps the four-bit shifts from pushing a digit out of 32 bits.
  if (hex.isEmpty() || hex.size() > 8) return false;
  value = 0;
  for (char c : hex) {
    const int d = DigitValue(c);
    if (d < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

}  // namespace

bool IsHexDigit(char c) { return DigitValue(c) >= 0; }

QByteArray SafeMid(const QByteArray& text, qsizetype start, qsizetype length) {
  return SafeMidImpl(text, start, length);
}

QString SafeMid(const QString& text, qsizetype start, qsizetype length) {
  return SafeMidImpl(text, start, length);
}

QByteArray ByteToHex(uint8_t value) {
  QByteArray out(2, '0');
  out[0] = kDigits[value >> 4];
  out[1] = kDigits[value & 0x0F];
  return out;
}

int32_t HexToLong(const QByteArray& hex) {
  uint32_t value = 0;
  if (!ReadHex32(hex, value)) return -1;
  const auto signedValue = static_cast<int32_t>(value);
  // The negative results are eight-digit texts starting with a digit of 8 or above, that is
  // 0x80000000 and up.
  return signedValue < 0 ? -1 : signedValue;
}

int32_t SignedHexToLong(const QByteArray& hex, QString& errorText) {
  uint32_t value = 0;
  if (!ReadHex32(hex, value)) {
    errorText = QStringLiteral("Invalid hex string");
    return 0;
  }
  const int bits = static_cast<int>(hex.size()) * 4;
  // When the top digit has its high bit set, every bit above the text's own is filled with ones:
  // "FF" becomes 0xFFFFFFFF, which is -1. An eight-digit text needs no filling, because the cast
  // alone carries the sign.
  if (bits < 32 && DigitValue(hex[0]) >= 8) value |= ~((uint32_t{1} << bits) - 1);
  return static_cast<int32_t>(value);
}

QByteArray LongToHex(int32_t value, int byteCount) {
  if (byteCount < 1) byteCount = 1;
  if (byteCount > 4) byteCount = 4;
  const auto bits = static_cast<uint32_t>(value);
  QByteArray out;
  out.reserve(byteCount * 2);
  // Writes the most significant byte first: value 300 (0x12C) with byteCount 1 gives "2C".
  for (int i = byteCount - 1; i >= 0; --i) out += ByteToHex(static_cast<uint8_t>(bits >> (8 * i)));
  return out;
}

QByteArray TextToHex(const QByteArray& latin1) { return BytesToHex(latin1); }

QByteArray HexToText(const QByteArray& hex, bool stopAtZero) {
  QByteArray out(hex.size() / 2, Qt::Uninitialized);
  char* to = out.data();
  qsizetype n = 0;
  // A lone trailing digit is dropped. With stopAtZero, a "00" pair at a byte boundary ends the
  // text, so the output can be shorter than half the input.
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
    if (stopAtZero && hex[i] == '0' && hex[i + 1] == '0') break;
    const int hi = DigitValue(hex[i]);
    const int lo = DigitValue(hex[i + 1]);
    to[n++] = static_cast<char>(hi < 0 || lo < 0 ? 0 : (hi << 4) | lo);
  }
  out.truncate(n);
  return out;
}

QByteArray BytesToHex(const QByteArray& bytes) {
  QByteArray out(bytes.size() * 2, '0');
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 0x0F];
  }
  return out;
}

QByteArray HexToBytes(const QByteArray& hex) { return HexToText(hex, false); }

QByteArray PrintedNumber(int64_t value) {
  return (value < 0 ? QByteArray() : QByteArray(" ")) + QByteArray::number(static_cast<qlonglong>(value)) + ' ';
}

}  // namespace orvane
