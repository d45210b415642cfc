// What the stages of an upload hand on to each other: the package pass decides
// every section's new contents in the chip images (program.link.chips) and
// collects the writes that must go first, through the instrument's loader
// update, with a reset after them; the finishing stage completes the images;
// programming writes the plan to disk and executes it.
#pragma once

#include <QByteArray>
#include <array>
#include <map>
#include <vector>

#include "device/ChipImage.h"
#include "device/Datamap.h"

namespace orvane {

class Program;

// One block to program: chip index (0-6), block number, 128 hex digits.
struct PlanWrite {
  int chip = 0;
  int block = 0;
  QByteArray hex;
};

// The wait after the loader update's writes and their reset, while the
// instrument installs the update.
constexpr int kLoaderUpdateResetMs = 16000;

// What the package pass made of a record that names a section: placed (the
// section gets new contents), or left as the instrument holds it, by the
// rules or because the user chose to skip it. chip is where the section is.
struct RecordOutcome {
  int chip = 0;
  int sectionType = 0;
  bool placed = false;
  bool skipped = false;
};

// One block the plan writes, as it is sent.
struct WrittenBlock {
  int chip = 0;  // index
  int block = 0;
  QByteArray bytes;  // 64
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
  std::vector<RecordOutcome> outcomes;
  // The values of the identity records (by type) that passed the rules that
  // judge them: the serial-number guard, the version rules, the answers of
  // the user. The finished datamap may give the instrument these.
  std::map<int, std::array<int, 4>> ruledIdentity;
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

// After FinishPlan and before the first write: what the finished datamaps
// say the instrument is, against what it said before the pass (before). An
// entry lost or a value changed other than by a record its rules accepted is
// refused; a power user may go on after a question that names each change.
// False when the job stopped (as above).
bool KeepsIdentity(Program& program, const InstrumentIdentity& before, const UploadWork& work);

// Writes the plan and the upload state file and programs the plan; with
// job.in.resumeUpload, programs the recorded plan of the interrupted upload
// instead. Ends the job either way (success, or the abort path).
void ProgramUpload(Program& program, UploadWork& work);

// Programming stops with the instrument half written: the abort path with
// text, and the port let go without ending the loader; the upload state file
// stays set, so the next connection offers to continue.
void EndUnfinished(Program& program, const QString& text);
// The line to the instrument failed in the middle of programming.
void LoseConnection(Program& program);

// Reads back every block the plan wrote (the last contents sent to each) and
// compares; a block that differs is written once more and read again. False
// when one still differs or the line was lost: the job has then ended through
// the abort path with the upload state kept, so that the next connection
// offers to continue. The counts go to the job's results.
// The progress bar's next part (verifying) follows the writing.
bool VerifyWrittenBlocks(Program& program, const std::vector<WrittenBlock>& written);
// How many blocks that reads back: each block written, once.
int BlocksToVerify(const std::vector<WrittenBlock>& written);

}  // namespace orvane
