// What an upload is about to change, worked out from the chip images once the
// plan is complete and before anything is written: the datamap entries it
// writes, moves, adds or removes, those it keeps or skips although the
// package carries them, the blocks it writes and how long that takes on the
// line. A dry run shows it instead of programming; the window can show it and
// ask before programming.
#pragma once

#include <QString>
#include <QVector>
#include <array>
#include <utility>
#include <vector>

#include "device/ChipImage.h"

namespace orvane {

class Program;
struct UploadWork;

// The section lists of the chips as the instrument's datamaps hold them,
// taken before the package pass changes them.
using ChipSections = std::array<QVector<SectionRecord>, kMaxChips>;
ChipSections TakeSections(const Program& program);

struct UploadSummary {
  QStringList entries;  // one line per entry the upload changes, keeps or skips
  int unchanged = 0;    // entries the upload leaves alone and the package does not name
  // The blocks the plan will write, in the order it writes them: (chip index, block).
  std::vector<std::pair<int, int>> blocks;
  int64_t estimateMs = 0;  // on the line, with the verification reads when asked for
  int64_t verifyMs = 0;    // the part of it the verification reads take
  int baud = 0;

  QString Text() const;
};

// Call after the plan is finished and before it is written (the marks are
// still on the blocks).
UploadSummary SummarizeUpload(const Program& program, const ChipSections& before, const UploadWork& work,
                              bool verify);

// "3:07": minutes and seconds.
QString MinutesSeconds(int64_t seconds);

// Bytes on the line for a block written, with its acknowledgement, and for a
// block read back, with its answer; each data byte 27 of the block or its
// number (escapes) goes twice.
int BlockWriteLineBytes(int escapes = 0);
int BlockReadLineBytes(int escapes = 0);

}  // namespace orvane
