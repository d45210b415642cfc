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
#include "link/LinkState.h"
#include "link/Packet.h"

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
  // The last block of its chip's first sector, which the plan marks: written
  // with a repetition after an erase of the sector, the sector is written again.
  bool lastOfFirstSector = false;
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

// One step of the upload plan, in the order of the plan file.
struct PlanItem {
  enum class Kind { Write, Reset, StartOfLpcData, LastBlockOfFirstSector, ReadLastBlock, MsgBox };
  Kind kind = Kind::Write;
  int chip = 0;  // index: the written chip, the marker's chip, the chip a reset names
  int block = 0;
  int delayMs = 0;  // a reset's wait
  QByteArray hex;   // a write's 128 hex digits
  bool loadWith = false;  // a write of the loader update, before its reset
};

// The plan the finished images make: the loader update's writes and their
// reset, then chip by chip the marked blocks with the first-sector markers
// and the read-back of the chip's last written block. The marks stay.
std::vector<PlanItem> PlanItems(const Program& program, const UploadWork& work);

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

// Writes one block, as programming and the rewrites of verify do: the request
// is built from the one before it (request, which it becomes), so that the
// bytes a write does not define go out as they were; the write is logged as
// "Writing block #<block> on chip #<chip>" followed by logTail, and its
// repetitions are counted.
PacketResult WriteBlock(Program& program, PacketRequest& request, int chip, int block, const QByteArray& bytes,
                        const QString& logTail = {});

// The rule for a chip whose first sector is erased by the write of its first
// block: when the write of the sector's last block needed a repetition, the
// erase may have met it half-written and the sector is written again from its
// start. A chip that keeps needing it is given up.
class FirstSectorRewrites {
 public:
  // True when the chip's first sector is to be written again; false when it
  // has been written too often (the job has then ended, the upload kept).
  bool Again(Program& program, int chip);

 private:
  std::array<int, kMaxChips> count_{};
};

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
