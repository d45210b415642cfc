// The transfer job: the one record through which a feature asks the engine to
// back up an instrument or to write into it, the flags the job shares with its
// progress window, and the run of a job inside that window.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "link/Connection.h"
#include "platform/JobControl.h"

namespace orvane {

class ChecklistConversion;
class Program;

// What a feature asks of the engine; every field a caller does not name stays
// false, empty or 0.
struct TransferJobInputs {
  bool doBackup = false;    // read the instrument into bfName before anything else
  bool backupOnly = false;  // the job ends after the backup (the engine clears it)
  QString bfName;           // the backup file; empty: no file is written
  QString newUploadFileName;
  bool upgradeForRmaBackup = false;
  bool oemSettingsBackup = false;
  bool oemLock = false;
  bool oemUnlock = false;
  bool oemUserSettings = false;      // sections of type 30
  bool oemChecklists = false;        // sections of type 10
  bool oemUserCalibrations = false;  // sections of type 37
  bool oemVersionRecord = false;     // sections of type 12
  bool rmaSettingsBackup = false;
  bool clearLockdown = false;
  bool checklistUpload = false;
  bool resumeUpload = false;
  int32_t resumeCount = 0;
  bool autoUpgrade = false;
  // The SHA-256 of the package as the caller verified it; the job refuses a
  // file that no longer holds those bytes. Empty: no verification to hold to.
  QByteArray packageSha256;
  // Options of ours, off unless the user asks: every written block read back
  // and compared before the loader is left; the plan's changes shown
  // instead of programming them (dryRun) or before, with the choice to
  // cancel (showChanges).
  bool verifyAfterWrite = false;
  bool dryRun = false;
  bool showChanges = false;
};

// What the engine tells the caller; cleared when the engine starts.
struct TransferJobOutputs {
  bool jobSucceeded = false;
  bool rmaSettingsUploaded = false;
  QString oemSettingsFile;
  // The SHA-256 of the OEM settings package as it passed verification: its
  // jobs load only these bytes.
  QByteArray oemSettingsSha256;
  bool uploadNotNecessary = false;
  bool stoppedBeforeWriting = false;
  bool oemSettingsClearsLockdown = false;
  // A dry run's summary of the changes the upload would make, and the blocks
  // its plan writes: (chip index, block) in the order of writing.
  QString changeSummary;
  std::vector<std::pair<int, int>> changeBlocks;
  // With verifyAfterWrite: blocks read back and compared, and how many of
  // them had to be written again.
  int blocksVerified = 0;
  int blocksRewritten = 0;
};

struct TransferJob {
  TransferJobInputs in;
  TransferJobOutputs out;
};

// One part of a job on the progress bar (writing, then verifying): its
// blocks, and what one of them takes on the line against a block of another
// part (1 for a job of one part).
struct ProgressPhase {
  QString name;  // "Writing"; empty for a job of one part
  int blocks = 0;
  int weight = 1;
};

// The progress bar as the engine drives it, and what the speed line is
// measured from. The bar and the time left cover every part of the job, each
// block counting its part's weight.
struct ProgressMeter {
  int minimum = 0;
  int maximum = 0;  // of the bar
  int value = 0;    // blocks done in the part under way
  std::vector<ProgressPhase> phases;
  int phase = 0;          // the part under way
  int64_t unitsBefore = 0;  // of the bar, for the parts before it
  int64_t msBefore = 0;     // the time they took
  int64_t startMs = 0;      // when the part under way began
  int64_t lastRateMs = 0;
};

struct TransferState {
  TransferJob job;
  // Shared with the progress window on the GUI thread: the stop the user asks
  // for and the start of programming, handed over in one place; each job
  // gets a new one.
  std::shared_ptr<JobControl> jobControl = std::make_shared<JobControl>();
  // While set, ShowStatus also writes into the progress window.
  bool statusLineActive = false;
  int retries = 0;  // failed packet attempts of the running job
  // The notice that an upload resets the instrument is shown once per action.
  bool resetNoticeShown = false;
  // The step of an upgrade through intermediate firmware that the jobs belong
  // to ("Step 1 of 2: intermediate firmware ..."); empty for a single upload.
  QString upgradeStep;
  // An earlier step of the upgrade has written to the instrument.
  bool earlierStepWritten = false;
  // The file a backup is being written to ("<name>.partial") while it grows,
  // and after a stop while it stays behind holding what was read; empty
  // otherwise. If the program has to end meanwhile, this stays behind.
  QString partialBackup;
  ProgressMeter progress;
  // Converts a package's checklists to the instrument's format; none
  // installed: a package that needs it is refused before anything is written.
  ChecklistConversion* checklistConversion = nullptr;
};

// what + the addressed device's product and serial number + " in progress":
// the progress window's caption while a job works on that device.
QString DeviceCaption(const Program& program, const QString& what);

// Prepares a job: stores its inputs and gives it a control of its own.
// The last job's results stay readable until the engine starts (or the
// window finds that no job will run, which clears them too). Shows nothing.
void RunTransferJob(Program& program, const TransferJobInputs& inputs);

// How long the progress window is open before its job starts.
constexpr int kJobStartDelayMs = 300;

// Shows the progress window and runs the prepared job in it: 300 ms after the
// window opened the engine starts, unless the window was closed meanwhile.
// Returns when the job has ended and its window is closed; the results are in
// program.transfer.job.out.
void ShowProgressWindow(Program& program);

// The engine: clears the job's results, then runs it. Always ends by closing
// the progress window, on success through EndTransferJob, otherwise through
// the abort path.
void DoUpload(Program& program);

// The progress bar. The value also feeds the speed line below the bar.
void SetProgressRange(Program& program, int minimum, int maximum);
// A job of several parts, done one after the other: the bar runs over all of
// them from 0, the first part under way. The speed line names the parts and
// gives one time left for the whole job.
void SetProgressPhases(Program& program, std::vector<ProgressPhase> phases);
// The next part begins (its blocks count from 0 again).
void NextProgressPhase(Program& program);
// Blocks done in the part under way.
void SetProgressValue(Program& program, int value);
void StepProgress(Program& program);

// Adds a packet's failed attempts to the job's retry count.
void CountRetries(Program& program, int failedAttempts);

// Ends a job that ran to its end: success, status line off, window closed.
void EndTransferJob(Program& program);
// Ends a job that stopped before anything was written to the instrument.
void StopTransferJob(Program& program, const QString& text, AbortKind kind = AbortKind::Failed);

}  // namespace orvane
