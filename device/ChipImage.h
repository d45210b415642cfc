// The program's picture of one chip's memory while it prepares a write: the
// section list of its datamap and a cache of 64-byte blocks, each with the
// mark that says it is to be programmed.
#pragma once

#include <QVector>
#include <array>
#include <cstdint>
#include <vector>

namespace orvane {

constexpr int kBlockBytes = 64;
constexpr int kMaxChips = 7;

// One datamap entry: a run of blocks of one type.
struct SectionRecord {
  int sectionType = 0;
  int version = 0;
  int startBlock = 0;
  int blockTotal = 0;
  int sectionCrc = 0;
  bool modified = false;  // the section's contents change: its CRC is recomputed and it is programmed
};

struct CachedBlock {
  std::array<uint8_t, kBlockBytes> data{};
  bool loaded = false;  // data holds the block's contents (read or prepared)
  bool marked = false;  // the block is to be programmed
};

struct ChipImage {
  bool present = false;
  std::vector<CachedBlock> blocks;  // indexed by block number
  QVector<SectionRecord> sections;
};

using ChipImages = std::array<ChipImage, kMaxChips>;

}  // namespace orvane
