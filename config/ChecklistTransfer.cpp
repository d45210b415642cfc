#include "config/ChecklistTransfer.h"

#include <algorithm>

#include "link/HexText.h"
#include "link/Packet.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"
#include "transfer/ChecklistConversion.h"
#include "transfer/TransferJob.h"

namespace orvane {

namespace {

constexpr uint8_t kAreaEndByte = 0x30;

bool IsEndBlock(const uint8_t* data) {
  return std::all_of(data, data + kBlockBytes, [](uint8_t b) { return b == kAreaEndByte; });
}

// The blocks of the area that lie on its chip: the datamap's numbers are the
// instrument's, and a damaged entry must not send the reading past the chip.
int BlocksOnChip(const Program& program, const ChecklistArea& area, int blocks) {
  const int chipBlocks = program.link.chips[area.chip].blockCount;
  if (area.startBlock < 0 || area.startBlock >= chipBlocks) return 0;
  return std::clamp(blocks, 0, chipBlocks - area.startBlock);
}

// The area's blocks up to and including the first block of end bytes.
std::optional<QByteArray> ReadAreaImage(Program& program, const ChecklistArea& area) {
  QByteArray image;
  const int blocks = BlocksOnChip(program, area, area.blockTotal);
  for (int i = 0; i < blocks; ++i) {
    if (!RequestBlock(program, area.chip, area.startBlock + i).ok) {
      SafeMsgBox(program,
                 QStringLiteral("Connection with device has been lost!") + kNewLine +
                     QStringLiteral("Please check to make sure the device is properly connected and try again."),
                 Mb::Ok | Mb::IconError, QStringLiteral("Connection lost"));
      return std::nullopt;
    }
    image += BlockDataHex(program);
    if (IsEndBlock(program.link.blockData.data())) break;
  }
  return image;
}

// What the package pass has placed in the area, from the block cache: the
// first blocks of the area up to and including the first block of end bytes.
QByteArray PlacedImage(const Program& program, const ChecklistArea& area, int blocks) {
  const ChipImage& chip = program.link.chips[area.chip];
  const int available = std::min<int>(BlocksOnChip(program, area, blocks),
                                      std::max<int>(0, int(chip.blocks.size()) - area.startBlock));
  QByteArray image;
  for (int i = 0; i < available; ++i) {
    const uint8_t* data = chip.blocks[size_t(area.startBlock + i)].data.data();
    image += QByteArray(reinterpret_cast<const char*>(data), kBlockBytes);
    if (IsEndBlock(data)) break;
  }
  return BytesToHex(image);
}

class AreaConversion : public ChecklistConversion {
 public:
  // The lists of both sides are read into tables of the conversion's own: an
  // upload does not change what the checklist editor holds.
  bool ConvertChecklistArea(Program& program, const ChecklistArea& instrumentArea, int newBlocks,
                            bool packageHoldsFiveList) override {
    // The one area of this connection's datamap, now holding the package's
    // data; the instrument's own lists are where its datamap had them.
    ChecklistArea area;
    if (!FindChecklistArea(program, program.link.chips, area)) return false;
    const ChecklistArea held{instrumentArea.chip, area.sectionIndex, instrumentArea.version, instrumentArea.startBlock,
                             instrumentArea.blockTotal};
    const QByteArray placed = PlacedImage(program, area, packageHoldsFiveList ? instrumentArea.blockTotal : newBlocks);
    ChecklistTables tables;
    if (packageHoldsFiveList) {
      tables.format = 1;
      if (!ReadChecklistArea(program, held, tables)) return false;
      if (!ParseChecklistImage(program, tables, placed, 0)) return false;
    } else {
      if (!ParseChecklistImage(program, tables, placed, 1)) return false;
      tables.format = 0;
      if (!ReadChecklistArea(program, held, tables)) return false;
    }
    tables.format = 1;
    area.version = 1;
    area.blockTotal = newBlocks;
    program.link.chips[area.chip].sections[area.sectionIndex].blockTotal = newBlocks;
    return StoreChecklistImage(program, program.link.chips, area, BuildChecklistImage(tables, tables.format));
  }
};

}  // namespace

bool ReadChecklistArea(Program& program, const ChecklistArea& area, ChecklistTables& tables) {
  const std::optional<QByteArray> image = ReadAreaImage(program, area);
  if (!image) return false;
  ChecklistTables read = tables;
  if (!ParseChecklistImage(program, read, *image, tables.format)) return false;
  tables = read;
  return true;
}

bool UploadChecklistImage(Program& program, const ChecklistArea& area, const ChecklistTables& tables) {
  ChecklistTables built = tables;
  // An image that does not fit has been reported; sending the area as it was
  // would only look like success.
  if (!StoreChecklistImage(program, program.link.chips, area, BuildChecklistImage(built, built.format))) return false;
  TransferJobInputs in;
  in.checklistUpload = true;
  RunTransferJob(program, in);
  ShowProgressWindow(program);
  if (program.transfer.job.out.jobSucceeded) return true;
  SafeMsgBox(program, QStringLiteral("Upload failed. Please check your connection and try again."),
             Mb::Ok | Mb::IconError, QStringLiteral("Upload failed"));
  return false;
}

ChecklistConversion& ChecklistAreaConversion() {
  static AreaConversion conversion;  // holds no state
  return conversion;
}

}  // namespace orvane
