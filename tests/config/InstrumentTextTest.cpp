/*
 * Checks the instrument text codec in its two character sets, chosen by the format value: encoding
 * a QString to bytes (compared as hex text through BytesToHex), decoding hex bytes (through
 * HexToBytes) back to text, and normalising text to what the instrument would display. Each test
 * is a table of cases run in one loop, and the case's text or hex is streamed into the failure
 * message so the failing row is named.
 */
#include <gtest/gtest.h>

#include "config/InstrumentText.h"
#include "link/HexText.h"

namespace orvane {
namespace {

// Format values passed as the second argument of the codec functions; the two sets differ in which
// characters they hold and how they code spaces.
constexpr int kFiveList = 0;
constexpr int kMenu = 1;

// The comments on the rows state the rules checked: trailing spaces are dropped, and a character
// outside the set is written as a space.
TEST(InstrumentText, EncodesInBothCharacterSets) {
  const struct {
    QString text;
    int format;
    const char* hex;
  } cases[] = {
      {QStringLiteral("hello  world"), kMenu, "110E1515185020181B150D"},
      {QStringLiteral("         A"), kMenu, "78500A"},
      {QStringLiteral("A B   "), kMenu, "0A400B"},             // trailing spaces vanish
      {QStringLiteral("0.9:/-+%^#()?"), kMenu, "002409252A2B2C2D2F30313233"},
      {QStringLiteral("A       B"), kMenu, "0A780B"},            // seven spaces
      {QStringLiteral("A" "\xE9" "B"), kMenu, "0A400B"},        // outside the set: a space
      {QStringLiteral("a b"), kFiveList, "0A430B"},
      {QStringLiteral("+"), kFiveList, "43"},
      {QStringLiteral("Z9.:/-| "), kFiveList, "232D2E2F33343843"},
  };
  // The encoded bytes are compared as hex text, so a mismatch prints both byte strings readably.
  for (const auto& c : cases)
    EXPECT_EQ(BytesToHex(EncodeInstrumentText(c.text, c.format)), QByteArray(c.hex)) << c.text.toStdString();
}

// The first row is the first encoding row read back: lower-case input comes back upper-case, so
// encoding folds case. Other rows cover bytes that are never written, which must still decode to
// something.
TEST(InstrumentText, DecodesEveryByte) {
  const struct {
    const char* hex;
    int format;
    QString text;
  } cases[] = {
      {"110E1515185020181B150D", kMenu, QStringLiteral("HELLO  WORLD")},
      {"78500A", kMenu, QStringLiteral("         A")},
      {"8A", kMenu, QStringLiteral("A")},          // the top bit is ignored
      {"48", kMenu, QStringLiteral(" ")},          // never written, one space
      {"7F", kMenu, QStringLiteral("       ")},    // beyond 0x78 still seven
      {"34264F", kMenu, QStringLiteral("   ")},    // no character: one space each
      {"0A430B", kFiveList, QStringLiteral("A B")},
      {"00FF", kFiveList, QStringLiteral("  ")},   // not in the set
  };
  // HexToBytes turns each row's hex into the raw bytes handed to the decoder.
  for (const auto& c : cases) EXPECT_EQ(DecodeInstrumentText(HexToBytes(c.hex), c.format), c.text) << c.hex;
}

// In the menu set '|' becomes a space and spaces before a line break go, while "\r\n", "\n" and
// "\r" stay as typed; the five-list set keeps '|' and those spaces but turns '+' into a space. A
// null QString stays null.
TEST(InstrumentText, NormalisingShowsWhatTheInstrumentWillDisplay) {
  const struct {
    QString text;
    int format;
    QString shown;
  } cases[] = {
      {QStringLiteral("ab|c"), kMenu, QStringLiteral("AB C")},
      {QStringLiteral("ab|c"), kFiveList, QStringLiteral("AB|C")},
      {QStringLiteral("one  \r\ntwo+\nthree\r"), kMenu, QStringLiteral("ONE\r\nTWO+\nTHREE\r")},
      {QStringLiteral("one  \r\ntwo+"), kFiveList, QStringLiteral("ONE  \r\nTWO ")},
      {QString(), kMenu, QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseInstrumentText(c.text, c.format), c.shown) << c.text.toStdString();
}

}  // namespace
}  // namespace orvane
