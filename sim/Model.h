// The shape of a simulated instrument: its identity, its chips and what hangs
// on its bus. A preset fills one of these, flash contents included.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace orvane::sim {

constexpr int kMaxChips = 7;
constexpr int kSmallChipBlocks = 256;
constexpr int kLargeChipBlocks = 65536;

// count flash sectors of 2^exponent bytes each.
struct SectorRun {
  int exponent = 0;
  int count = 0;
};

struct ChipModel {
  int blockCount = kSmallChipBlocks;
  int datamapStart = 0;
  int datamapBlocks = 1;
  bool needsEot = false;
  // An absent chip takes up its index but never answers for itself (an EDC
  // that is not fitted).
  bool present = true;
  // Empty for a chip whose flash is written block by block; otherwise the
  // erase sectors, which together cover every block.
  std::vector<SectorRun> sectors;
};

// A data log ring the firmware empties at its next start when the program
// has written the "REINITIALIZE ME " pattern into its first block.
struct LogRing {
  int chip = 0;
  int start = 0;
  int blocks = 0;
};

struct InstrumentModel {
  QString slug;  // lower-case name without blanks; also names the image file
  QString name;  // the product's name, for the run-mode line
  int productType = 0;
  int serial = 0;
  QString version;  // firmware version text, for the run-mode line
  std::vector<ChipModel> chips;
  std::vector<QByteArray> flash;  // one per chip, blockCount * 64 bytes
  int busMasterChip = -1;         // chip that runs the QBX bus, -1 for none
  int edcChip = -1;               // the external magnetometer ...
  int edcMasterChip = -1;         // ... and the chip it is reached through
  std::vector<LogRing> logRings;
  std::vector<InstrumentModel> busDevices;
};

}  // namespace orvane::sim
