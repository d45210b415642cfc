#include <gtest/gtest.h>

#include <random>

#include "link/Crc16.h"
#include "link/HexText.h"

namespace orvane {
namespace {

TEST(Crc16, WorkedValues) {
  EXPECT_EQ(Crc16Hex("616263"), 0x1EE4);
  EXPECT_EQ(Crc16Hex(TextToHex("123456789")), 0xBEEF);
  EXPECT_EQ(Crc16Hex("0000"), 0);
  EXPECT_EQ(Crc16Hex(""), 0);
  // A lone last digit is one byte of that digit's value.
  EXPECT_EQ(Crc16Hex("61626"), Crc16(QByteArray("\x61\x62\x06", 3)));
  // An unreadable pair counts as a zero byte.
  EXPECT_EQ(Crc16Hex("61ZZ63"), Crc16(QByteArray("\x61\x00\x63", 3)));
}

TEST(Crc16, XmodemValueIsThisCrcOverTwoMoreZeroBytes) {
  // CRC-16/XMODEM("123456789") is 0x31C3.
  EXPECT_EQ(Crc16(QByteArray("123456789\0\0", 11)), 0x31C3);
}

TEST(Crc16, TableAgreesWithTheBitwiseDefinitionOnRandomData) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 200; ++round) {
    QByteArray bytes(static_cast<qsizetype>(random() % 300), '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    uint16_t bitwise = static_cast<uint16_t>(random());
    const uint16_t start = bitwise;
    for (char b : bytes) bitwise = Crc16Step(bitwise, static_cast<uint8_t>(b));
    ASSERT_EQ(Crc16Update(start, reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()), bitwise)
        << "round " << round;
    ASSERT_EQ(Crc16Hex(BytesToHex(bytes)), Crc16(bytes));
  }
}

}  // namespace
}  // namespace orvane
