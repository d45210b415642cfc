// The whole flash of a simulated instrument, chip by chip, as a test reads it
// after an upload, and the hand edits that say what an upload must change:
// blocks, and datamap entries as the instrument stores them.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <array>
#include <vector>

#include "device/ChipImage.h"
#include "shell/Program.h"
#include "sim/Simulator.h"

namespace orvane::test {

using Flash = std::vector<QByteArray>;  // per chip, every block; empty for an absent chip

inline constexpr int kEntryBytes = 10;  // a datamap entry: five 16-bit values

inline Flash ReadFlash(sim::Simulator& sim, const Program& program, int device = 0) {
  Flash flash;
  for (int c = 0; c < program.link.chipCount; ++c) {
    QByteArray chip;
    if (program.link.chips[c].present)
      for (int b = 0; b < program.link.chips[c].blockCount; ++b) chip += sim.ReadFlash(device, c, b);
    flash.push_back(chip);
  }
  return flash;
}

inline QByteArray BlockOf(const Flash& flash, int chip, int block) {
  return flash[chip].mid(qsizetype(block) * kBlockBytes, kBlockBytes);
}

inline void Put(Flash& flash, int chip, int block, const QByteArray& bytes) {
  flash[chip].replace(qsizetype(block) * kBlockBytes, kBlockBytes, bytes);
}

inline int Word(const QByteArray& bytes, qsizetype at) { return uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]); }

inline void PutWord(QByteArray& bytes, qsizetype at, int value) {
  bytes[at] = char(value >> 8);
  bytes[at + 1] = char(value & 0xFF);
}

// The datamap entry of a type as a chip's flash holds it (its place in the
// datamap blocks), or -1.
inline int EntryOffset(const Flash& flash, int chip, int datamapStart, int type) {
  const QByteArray& f = flash[chip];
  const int base = datamapStart * kBlockBytes;
  for (int i = 0; i < Word(f, base); ++i) {
    const int at = base + 2 + i * kEntryBytes;
    if (Word(f, at) == type) return at;
  }
  return -1;
}

// A field of the type's entry: 1 version, 2 start, 3 block count, 4 CRC.
inline void PutEntryValue(Flash& flash, int chip, int datamapStart, int type, int field, int value) {
  const int at = EntryOffset(flash, chip, datamapStart, type);
  ASSERT_GE(at, 0) << "no entry of type " << type;
  PutWord(flash[chip], at + 2 * field, value);
}

// A new entry behind the last one: type, version, start, block count, CRC.
inline void AppendEntry(Flash& flash, int chip, int datamapStart, const std::array<int, 5>& values) {
  QByteArray& f = flash[chip];
  const int base = datamapStart * kBlockBytes;
  const int count = Word(f, base);
  PutWord(f, base, count + 1);
  for (int v = 0; v < 5; ++v) PutWord(f, base + 2 + count * kEntryBytes + 2 * v, values[v]);
}

inline void ExpectFlash(const Flash& now, const Flash& expected) {
  ASSERT_EQ(now.size(), expected.size());
  for (size_t c = 0; c < now.size(); ++c) {
    if (now[c] == expected[c]) continue;
    int b = 0;
    while (BlockOf(now, int(c), b) == BlockOf(expected, int(c), b)) ++b;
    ADD_FAILURE() << "chip " << c << " differs first at block " << b;
  }
}

}  // namespace orvane::test
