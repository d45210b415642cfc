#include "link/Crc16.h"

#include <array>

#include "link/HexText.h"

namespace orvane {

namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr int kSlices = 8;
using Tables = std::array<std::array<uint16_t, 256>, kSlices>;

// Table k, entry b is b * x^(16 + 8k) mod P: what byte b contributes when
// 8k more bits follow it. Table 0 is the classic byte table.
constexpr Tables MakeTables() {
  Tables t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = b << 8;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000) ? ((r << 1) ^ kPolynomial) : (r << 1);
    t[0][b] = static_cast<uint16_t>(r);
  }
  for (int k = 1; k < kSlices; ++k)
    for (unsigned b = 0; b < 256; ++b)
      t[k][b] = static_cast<uint16_t>((t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 8]);
  return t;
}

constexpr Tables kTables = MakeTables();

// The usual augmented form: c * x^(8n) + M * x^16 mod P, eight bytes a step.
uint16_t AugmentedUpdate(uint16_t c, const uint8_t* data, std::size_t size) {
  const auto& t = kTables;
  for (; size >= kSlices; size -= kSlices, data += kSlices) {
    const unsigned v = c ^ ((unsigned{data[0]} << 8) | data[1]);
    c = static_cast<uint16_t>(t[7][v >> 8] ^ t[6][v & 0xFF] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
                              t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  for (; size > 0; --size, ++data) c = static_cast<uint16_t>((c << 8) ^ t[0][(c >> 8) ^ *data]);
  return c;
}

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
  if (size < 2) {
    for (std::size_t i = 0; i < size; ++i) reg = Crc16Step(reg, data[i]);
    return reg;
  }
  // Without the appended zero bits, the CRC of A + (two last bytes L) equals
  // the augmented CRC of A, started from reg * x^16, plus L itself.
  const uint8_t zeros[2] = {0, 0};
  const uint16_t start = AugmentedUpdate(reg, zeros, 2);
  const uint16_t tail = static_cast<uint16_t>((data[size - 2] << 8) | data[size - 1]);
  return AugmentedUpdate(start, data, size - 2) ^ tail;
}

uint16_t Crc16Hex(const QByteArray& hex) {
  // HexToBytes reads an unreadable pair as a zero byte.
  uint16_t reg = Crc16(HexToBytes(hex.left(hex.size() & ~qsizetype{1})));
  if (hex.size() % 2 == 1) {
    const int32_t value = HexToLong(hex.right(1));
    reg = Crc16Step(reg, static_cast<uint8_t>(value < 0 ? 0 : value));
  }
  return reg;
}

}  // namespace orvane
