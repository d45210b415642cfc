// Completing the chip images before anything is written: the linked version
// entry, the transient records dropped, section CRCs with the loader check,
// the developer's overlap question, each chip's new datamap in its datamap
// blocks and whole flash sectors on chips erased by sector.
#include <algorithm>
#include <vector>

#include "device/Datamap.h"
#include "device/LoaderChecks.h"
#include "device/SectionTypes.h"
#include "link/Crc16.h"
#include "link/HexText.h"
#include "link/Packet.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"
#include "transfer/UploadWork.h"

namespace orvane {

namespace {

constexpr int kHardwareRevisionType = 18;
constexpr int kTransientTypes[] = {24, 25, 26, 27, 28, 33, 41, 45, 46, 47, 48};
// Loaders of these chips have an older generation that is still accepted; a
// loader of the current generation is entered as version 2.
constexpr int kCurrentLoaderVersion = 2;
constexpr int kBlockHexDigits = 2 * kBlockBytes;

const QString kReadError = QStringLiteral("Error Attempting to read from Device!");

int ChipsOfPort(const LinkState& link) { return std::clamp(link.chipCount, 0, kMaxChips); }

bool IsTransientType(int type) {
  return std::find(std::begin(kTransientTypes), std::end(kTransientTypes), type) != std::end(kTransientTypes);
}

// The type-14 entry carries the hardware revision's version in its fourth
// value, so the firmware can tell which airspeed table goes with the board.
void LinkEntries(LinkState& link) {
  SectionRecord* revision = nullptr;
  SectionRecord* airspeed = nullptr;
  bool revisionFirst = false;
  bool airspeedFirst = false;
  for (int c = 0; c < ChipsOfPort(link); ++c) {
    ChipImage& chip = link.chips[c];
    if (!chip.present) continue;
    for (int i = 0; i < chip.sections.size(); ++i) {
      SectionRecord& s = chip.sections[i];
      if (s.sectionType == kHardwareRevisionType) {
        revision = &s;
        revisionFirst = i == 0;
      } else if (s.sectionType == kAirspeedConfig2Type) {
        airspeed = &s;
        airspeedFirst = i == 0;
      }
    }
  }
  if (revision && airspeed && !revisionFirst && !airspeedFirst) airspeed->sectionCrc = revision->version;
}

// A read that failed stops the job: as the user's stop when that is why the
// packet was not sent, else as a read error.
void StopForFailedRead(Program& program, PacketCause cause) {
  if (cause == PacketCause::Canceled)
    StopTransferJob(program, QStringLiteral("Upload Canceled"), AbortKind::Canceled);
  else
    StopTransferJob(program, kReadError);
}

// Reads every block of the range that the cache does not hold, so a CRC or a
// sector write covers what the instrument holds there. None when all are
// held; else why a block is missing (NoBlock when the range leaves the chip).
PacketCause LoadBlocks(Program& program, int chip, int start, int count) {
  ChipImage& image = program.link.chips[chip];
  for (int b = start; b < start + count; ++b) {
    if (b < 0 || b >= image.blockCount) return PacketCause::NoBlock;
    if (image.blocks[b].loaded) continue;
    const PacketResult read = RequestBlock(program, chip, b);
    CountRetries(program, read.failedAttempts);
    if (!read.ok) return read.cause;
    StoreBlock(program, chip, b, false);
  }
  return PacketCause::None;
}

uint16_t ComputeSectionCrc(const ChipImage& image, int start, int count) {
  uint16_t crc = 0;
  for (int b = start; b < start + count; ++b) crc = Crc16Update(crc, image.blocks[b].data.data(), kBlockBytes);
  return crc;
}

// Section CRCs and the loader check; false (job stopped) on a bad loader or a
// failed read.
bool ComputeCrcs(Program& program, int c) {
  ChipImage& image = program.link.chips[c];
  for (SectionRecord& s : image.sections) {
    if (IsNType(s.sectionType) || !s.modified) continue;
    ShowStatus(program, QStringLiteral("Preparing Update (CRC for section ") + QString::number(s.sectionType) +
                            QLatin1Char(')'), false);
    if (const PacketCause cause = LoadBlocks(program, c, s.startBlock, s.blockTotal); cause != PacketCause::None) {
      StopForFailedRead(program, cause);
      return false;
    }
    s.sectionCrc = ComputeSectionCrc(image, s.startBlock, s.blockTotal);
    if (s.version != 1 || c >= kLoaderChipCount || s.sectionType != LoaderSectionType(c)) continue;
    const auto expected = ExpectedLoaderChecks(c);
    if (std::find(expected.begin(), expected.end(), s.sectionCrc) == expected.end()) {
      StopTransferJob(program, QStringLiteral("Bad Loader CRC on PSoC") + QString::number(c + 1) +
                                   QStringLiteral(". (Bad CRC is ") + QString::number(s.sectionCrc) +
                                   QLatin1Char(')') + kNewLine +
                                   QStringLiteral("Please write down this error message and call Orvane technical support"));
      return false;
    }
    if (expected.size() > 1 && s.sectionCrc == expected.front()) s.version = kCurrentLoaderVersion;
  }
  return true;
}

// Asks about every pair of block sections that claim the same blocks (each
// pair once); false when the user stops.
bool ConfirmOverlaps(Program& program, int c) {
  const QVector<SectionRecord>& sections = program.link.chips[c].sections;
  for (int i = 0; i < sections.size(); ++i) {
    for (int j = i + 1; j < sections.size(); ++j) {
      const SectionRecord& a = sections[i];
      const SectionRecord& b = sections[j];
      if (IsNType(a.sectionType) || IsNType(b.sectionType)) continue;
      const int first = std::max(a.startBlock, b.startBlock);
      const int last = std::min(a.startBlock + a.blockTotal, b.startBlock + b.blockTotal) - 1;
      if (first > last) continue;
      // Each section by its record's own name (the package's name for one the
      // upload brings), without the padding of the connection's listing.
      const auto name = [](const SectionRecord& s) {
        QString text = s.name;
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        return text;
      };
      const int answer = SafeMsgBox(
          program,
          QStringLiteral("Warning: This upload causes two datamap entries to claim the same blocks. ") + kNewLine +
              QStringLiteral("Section ") + QString::number(a.sectionType) + QStringLiteral(" (") +
              name(a) + QStringLiteral(") conflicts with section ") +
              QString::number(b.sectionType) + QStringLiteral(" (") + name(b) +
              QStringLiteral(") ") + kNewLine + QStringLiteral("in blocks ") + QString::number(first) +
              QStringLiteral(" through ") + QString::number(last) + kNewLine +
              QStringLiteral("Do you wish to continue?"),
          Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Datamap Error. Continue?"));
      program.Log(QStringLiteral("User chose ") + (answer == MbAnswer::Yes ? QStringLiteral("to continue despite the datamap conflict")
                                                                           : QStringLiteral("to stop at the datamap conflict")));
      if (answer != MbAnswer::Yes) {
        StopTransferJob(program, QStringLiteral("User aborted the upload."));
        return false;
      }
    }
  }
  return true;
}

QByteArray DatamapHex(const QVector<SectionRecord>& sections) {
  QByteArray hex = LongToHex(static_cast<int32_t>(sections.size() & 0xFFFF), 2);
  for (const SectionRecord& s : sections)
    for (const int value : {s.sectionType, s.version, s.startBlock, s.blockTotal, s.sectionCrc})
      hex += LongToHex(value & 0xFFFF, 2);
  return hex;
}

// The chip's datamap into its datamap blocks, all of them marked; with a
// loader update under way the touched chip gets it before the reset as well.
bool PlaceDatamap(Program& program, UploadWork& work, int c) {
  ChipImage& image = program.link.chips[c];
  const QByteArray hex = DatamapHex(image.sections);
  if (hex.size() > static_cast<qsizetype>(image.datamapBlocks) * kBlockHexDigits ||
      image.datamapStart + image.datamapBlocks > image.blockCount) {
    StopTransferJob(program, QStringLiteral("Error! Not enough room for the whole datamap in memory!"));
    return false;
  }
  const bool withLoaderUpdate = !work.loadWith.empty() && work.chipsTouched[c];
  std::vector<PlanWrite> additions;
  for (int i = 0; i < image.datamapBlocks; ++i) {
    const int block = image.datamapStart + i;
    QByteArray piece = hex.mid(static_cast<qsizetype>(i) * kBlockHexDigits, kBlockHexDigits);
    while (piece.size() < kBlockHexDigits) piece += "30";
    CachedBlock& entry = image.blocks[block];
    const QByteArray bytes = HexToBytes(piece);
    std::copy(bytes.begin(), bytes.end(), entry.data.begin());
    entry.loaded = entry.marked = true;
    if (withLoaderUpdate) additions.push_back({c, block, piece});
  }
  work.loadWith.insert(work.loadWith.end(), additions.begin(), additions.end());
  return true;
}

// A sector with one marked block is written whole: its other blocks are read
// first so that the erase does not lose them. A block the loader update's
// writes have set before the reset holds those contents at the erase: the
// image has them, and reading the instrument now would bring back what the
// update replaced. Such a write erases its sector as well when it starts on
// the sector's first block, so a sector holding one is rewritten whole after
// the reset too, even where no block of it is marked.
bool FillSectors(Program& program, const UploadWork& work, int c) {
  ChipImage& image = program.link.chips[c];
  std::vector<bool> setBeforeReset(image.blocks.size());
  for (const PlanWrite& w : work.loadWith)
    if (w.chip == c && w.block >= 0 && size_t(w.block) < setBeforeReset.size()) setBeforeReset[w.block] = true;
  int first = 0;
  for (int k = 0; k < image.blockSizes.size(); ++k) {
    BlockSize& sector = image.blockSizes[k];
    const int blocks = sector.bytes / kBlockBytes;
    const int end = std::min(first + blocks, image.blockCount);
    sector.flag = false;
    for (int b = first; b < end && !sector.flag; ++b) sector.flag = image.blocks[b].marked || setBeforeReset[b];
    for (int b = first; sector.flag && b < end; ++b) {
      if (image.blocks[b].marked) continue;
      if (setBeforeReset[b]) {
        image.blocks[b].marked = true;
        continue;
      }
      ShowStatus(program, QStringLiteral("Preparing Chip #%1 Sector #%2 (%3/%4)").arg(c + 1).arg(k).arg(b - first).arg(blocks),
                 false);
      const PacketResult read = RequestBlock(program, c, b);
      CountRetries(program, read.failedAttempts);
      if (!read.ok) {
        StopForFailedRead(program, read.cause);
        return false;
      }
      StoreBlock(program, c, b, true);
    }
    first += blocks;
  }
  return true;
}

}  // namespace

bool FinishPlan(Program& program, UploadWork& work) {
  LinkState& link = program.link;
  LinkEntries(link);
  for (ChipImage& chip : link.chips)
    chip.sections.removeIf([](const SectionRecord& s) { return IsTransientType(s.sectionType); });
  for (int c = 0; c < ChipsOfPort(link); ++c) {
    if (!link.chips[c].present) continue;
    if (!ComputeCrcs(program, c)) return false;
    if (program.settings.powerUserDev && !ConfirmOverlaps(program, c)) return false;
    if (!PlaceDatamap(program, work, c)) return false;
  }
  for (int c = 0; c < ChipsOfPort(link); ++c)
    if (link.chips[c].present && link.chips[c].variableBlocks && !FillSectors(program, work, c)) return false;
  return true;
}

}  // namespace orvane
