// What the stages of an upload hand on to each other: the package pass decides
// every section's new contents in the chip images (program.link.chips) and
// collects the writes that must go first, through the instrument's loader
// update, with a reset after them; the finishing stage completes the images;
// programming writes the plan to disk and executes it.
#pragma once

#include <QByteArray>
#include <array>
#include <vector>

#include "device/ChipImage.h"

namespace orvane {

class Program;

// One block to program: chip index (0-6), block number, 128 hex digits.
struct PlanWrite {
  int chip = 0;
  int block = 0;
  QByteArray hex;
};

struct UploadWork {
  bool settingsPackage = false;  // "TYPE=SETTINGSBACKUP"
  bool rmaPackage = false;       // "TYPE=RMASETTINGSBACKUP"
  bool overwriteAll = false;     // "TYPE=OVERWRITEALL" or "OVERWRITEALL=TRUE"
  // The chip of the package's last record (index + 1): the reset after the
  // load-with writes names it.
  int lastWhichChip = 1;
  // Chips that received load-with writes.
  std::array<bool, kMaxChips> chipsTouched{};
  // The load-with writes, in order; programmed before everything else and
  // followed by a reset of the touched chips.
  std::vector<PlanWrite> loadWith;
};

// "Instrument will be reset": shown once per action the user starts (the
// action re-arms it through resetNoticeShown).
void ShowResetNotice(Program& program);

// The package pass over job.in.newUploadFileName: sections placed, blocks
// filled and marked, questions asked. False when the job stopped (the abort
// path has told the user and set stoppedBeforeWriting); nothing has been
// written to the instrument either way.
bool PlanUpload(Program& program, UploadWork& work);

// Completes the images: linked entries, transient records dropped, section
// CRCs, loader checks, datamaps, whole sectors. False when the job stopped
// (as above).
bool FinishPlan(Program& program, UploadWork& work);

// Writes the plan and the upload state file and programs the plan; with
// job.in.resumeUpload, programs the recorded plan of the interrupted upload
// instead. Ends the job either way (success, or the abort path).
void ProgramUpload(Program& program, UploadWork& work);

}  // namespace orvane
