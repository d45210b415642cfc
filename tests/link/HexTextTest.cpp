/*
 * Checks the hex and text helpers against worked values: clamped substrings, hex digits read as
 * unsigned or sign-extended 32-bit numbers, numbers written as a fixed count of hex bytes, and
 * text to hex and back. Each test builds its own inputs.
 */
#include <gtest/gtest.h>

#include "link/HexText.h"

namespace orvane {
namespace {

TEST(HexText, SafeMidClampsEveryRange) {
  const QByteArray abcdef("ABCDEF");
  EXPECT_EQ(SafeMid(abcdef, 0, 2), "AB");
  EXPECT_EQ(SafeMid(abcdef, 5, 10), "EF");
  EXPECT_EQ(SafeMid(QByteArray("ABC"), 4, 1), "");
  EXPECT_EQ(SafeMid(QByteArray("ABC"), 1, 0), "");
  // A start below zero is moved to zero and the length is kept, so (-3, 3) still gives three
  // characters.
  EXPECT_EQ(SafeMid(QStringLiteral("ABCDEF"), -3, 3), QStringLiteral("ABC"));
}

TEST(HexText, HexToLongReadsUpToEightDigits) {
  const struct {
    const char* hex;
    int32_t value;
  } cases[] = {{"00", 0},         {"FFFF", 65535}, {"ff", 255},       {"7FFFFFFF", 2147483647},
               {"80000000", -1},  {"FFFFFFFF", -1}, {"", -1},         {"G1", -1},
               {"123456789", -1}, {"1 2", -1}};
  for (const auto& c : cases) EXPECT_EQ(HexToLong(c.hex), c.value) << c.hex;
}

TEST(HexText, SignedHexToLongExtendsTheSign) {
  const struct {
    const char* hex;
    int32_t value;
  } cases[] = {{"FF", -1}, {"80", -128}, {"7F", 127}, {"FFFE", -2}, {"0F", 15}, {"FFFFFFFF", -1}};
  for (const auto& c : cases) {
    QString error;
    // The sign comes from the top bit of the digits given: "80" gives -128, while "0F" gives 15.
    EXPECT_EQ(SignedHexToLong(c.hex, error), c.value) << c.hex;
    EXPECT_TRUE(error.isEmpty());
  }
  // On failure the result is 0, and the message replaces whatever text the string held before.
  QString error = QStringLiteral("kept");
  EXPECT_EQ(SignedHexToLong("XY", error), 0);
  EXPECT_EQ(error, QStringLiteral("Invalid hex string"));
}

TEST(HexText, LongToHexKeepsTheLastBytes) {
  EXPECT_EQ(LongToHex(255, 1), "FF");
  EXPECT_EQ(LongToHex(4660, 2), "1234");
  EXPECT_EQ(LongToHex(-1, 2), "FFFF");
  EXPECT_EQ(LongToHex(70000, 4), "00011170");
  EXPECT_EQ(LongToHex(-2, 1), "FE");
  // Only the low bytes are kept: 256 in one byte is 00.
  EXPECT_EQ(LongToHex(256, 1), "00");
}

TEST(HexText, TextAndHexRoundTrip) {
  EXPECT_EQ(TextToHex("AB"), "4142");
  EXPECT_EQ(HexToText("41420043", true), "AB");
  EXPECT_EQ(HexToText("41420043", false), QByteArray("AB\0C", 4));
  EXPECT_EQ(TextToHex(QByteArray("\xE9\xFF", 2)), "E9FF");  // Latin-1 bytes stay single bytes
}

}  // namespace
}  // namespace orvane
