#include "link/Crc16.h"

#include <array>

#include "link/HexText.h"

namespace orvane {

namespace {

constexpr uint16_t kPolynomial = 0x1021;

// Entry k is k * x^16 mod P: what the byte shifted out of the top of the
// register contributes when eight new bits enter at the bottom.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned k = 0; k < 256; ++k) {
    unsigned r = k << 8;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000) ? ((r << 1) ^ kPolynomial) : (r << 1);
    table[k] = static_cast<uint16_t>(r);
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t Crc16Step(uint16_t reg, uint8_t byte) {
  uint32_t r = reg;
  for (int bit = 7; bit >= 0; --bit) {
    r = r * 2 + ((byte >> bit) & 1u);
    if (r >= 0x10000) r = (r - 0x10000) ^ kPolynomial;
  }
  return static_cast<uint16_t>(r);
}

uint16_t Crc16Update(uint16_t reg, const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    reg = static_cast<uint16_t>(((reg << 8) | data[i]) ^ kTable[reg >> 8]);
  return reg;
}

uint16_t Crc16Hex(const QByteArray& hex) {
  uint16_t reg = 0;
  qsizetype i = 0;
  for (; i + 1 < hex.size(); i += 2) {
    const int32_t value = HexToLong(hex.mid(i, 2));
    reg = Crc16Step(reg, static_cast<uint8_t>(value < 0 ? 0 : value));
  }
  if (i < hex.size()) {
    const int32_t value = HexToLong(hex.mid(i, 1));
    reg = Crc16Step(reg, static_cast<uint8_t>(value < 0 ? 0 : value));
  }
  return reg;
}

}  // namespace orvane
