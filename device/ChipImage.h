// The program's picture of one chip's memory while it prepares a write: the
// section list of its datamap and a cache of 64-byte blocks, each with the
// mark that says it is to be programmed.
#pragma once

#include <QString>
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
  QString name;           // the type's name, padded, once a connection has listed the sections
  bool chosen = false;    // picked for a backup
};

struct CachedBlock {
  std::array<uint8_t, kBlockBytes> data{};
  bool loaded = false;  // data holds the block's contents (read or prepared)
  bool marked = false;  // the block is to be programmed
};

// A flash sector of a chip whose blocks differ in size; the flag marks a
// sector that must be written whole.
struct BlockSize {
  int bytes = 0;
  bool flag = false;
};

// One chip as the chip info packet and the datamap describe it.
struct ChipImage {
  bool present = false;
  std::vector<CachedBlock> blocks;  // indexed by block number, 0 to blockCount
  QVector<SectionRecord> sections;
  int blockCount = 256;
  int datamapStart = 0;
  int datamapBlocks = 0;
  bool needsEot = false;  // the chip must be sent an EOT when the loader ends
  bool variableBlocks = false;
  QVector<BlockSize> blockSizes;
};

using ChipImages = std::array<ChipImage, kMaxChips>;

}  // namespace orvane
