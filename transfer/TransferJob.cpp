#include "transfer/TransferJob.h"

#include <cmath>

#include "link/Connection.h"
#include "link/PortControl.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"
#include "transfer/BackupCreation.h"
#include "transfer/UploadSummary.h"
#include "transfer/UploadWork.h"

namespace orvane {

namespace {

constexpr int kRateLineIntervalMs = 500;
constexpr int kRateLineWarmUpMs = 1000;

const QString kUploadCaption = QStringLiteral(" Upload in progress");
const QString kChangesTitle = QStringLiteral("Changes this upload will make");

void StartMeter(Program& program, int minimum, std::vector<ProgressPhase> phases) {
  ProgressMeter& meter = program.transfer.progress;
  int64_t units = 0;
  for (const ProgressPhase& p : phases) units += static_cast<int64_t>(p.blocks) * p.weight;
  meter = {};
  meter.minimum = minimum;
  meter.maximum = minimum + static_cast<int>(units);
  meter.value = 0;
  meter.phases = std::move(phases);
  meter.startMs = program.clock.MonotonicMs();
  program.ui.SetProgressRange(meter.minimum, meter.maximum);
  program.ui.SetProgressRate(QString());
}

// The speed line: the blocks per second of the part under way, measured
// over that part so far (steadier than the last few blocks, and honest about
// the pauses retries cost), and the time left for the whole job. Until the
// part under way has run long enough to tell, the parts before it give the
// pace, their blocks weighed against its own.
void UpdateRateLine(Program& program) {
  ProgressMeter& meter = program.transfer.progress;
  if (meter.phases.empty()) return;
  const ProgressPhase& phase = meter.phases[meter.phase];
  const int64_t now = program.clock.MonotonicMs();
  const int64_t phaseMs = now - meter.startMs;
  const int64_t done = meter.unitsBefore + static_cast<int64_t>(meter.value) * phase.weight;
  const bool finished = meter.minimum + done >= meter.maximum;
  const bool measured = meter.value > 0 && phaseMs >= kRateLineWarmUpMs;
  double unitsPerMs = 0;
  if (measured)
    unitsPerMs = static_cast<double>(meter.value) * phase.weight / static_cast<double>(phaseMs);
  else if (meter.unitsBefore > 0 && meter.msBefore >= kRateLineWarmUpMs)
    unitsPerMs = static_cast<double>(meter.unitsBefore) / static_cast<double>(meter.msBefore);
  else
    return;
  if (!finished && now - meter.lastRateMs < kRateLineIntervalMs) return;
  meter.lastRateMs = now;
  const int64_t left = meter.maximum - meter.minimum - done;
  const int64_t secondsLeft = std::llround(static_cast<double>(left) / unitsPerMs / 1000.0);
  QString text = measured ? QString::number(meter.value * 1000.0 / static_cast<double>(phaseMs), 'f', 1) +
                                QStringLiteral(" blocks/s, ")
                          : QString();
  text += MinutesSeconds(secondsLeft) + QStringLiteral(" left");
  if (!phase.name.isEmpty()) {
    QString parts = phase.name;
    for (size_t p = static_cast<size_t>(meter.phase) + 1; p < meter.phases.size(); ++p)
      parts += QStringLiteral(", then ") + meter.phases[p].name.toLower();
    text = parts + QStringLiteral(": ") + text;
  }
  program.ui.SetProgressRate(text);
}

// The summary of a finished plan: a dry run ends the job with it; otherwise
// the user sees it and chooses to upload (true) or to cancel. Nothing has
// been written either way.
bool ShowChanges(Program& program, const UploadSummary& summary) {
  TransferState& transfer = program.transfer;
  const QString text = summary.Text();
  program.Log(QStringLiteral("Upload summary:\r\n") + text);
  if (transfer.job.in.dryRun) {
    transfer.job.out.changeSummary = text;
    transfer.job.out.changeBlocks = summary.blocks;
    transfer.job.out.stoppedBeforeWriting = true;
    EndTransferJob(program);
    return false;
  }
  // A later step of an upgrade follows one that has written already.
  const QString& step = transfer.upgradeStep;
  const QString lead =
      transfer.earlierStepWritten
          ? step + QStringLiteral(". The earlier step has been written; this one will make these changes.")
          : (step.isEmpty() ? QString() : step + QStringLiteral(". ")) +
                QStringLiteral("This upload will make these changes. Nothing has been written yet.");
  const bool upload = program.ui.ConfirmUpload(kChangesTitle, lead, text);
  program.Log(upload ? QStringLiteral("User chose \"Upload\" after the summary")
                     : QStringLiteral("User chose \"Cancel\" after the summary"));
  if (!upload) StopTransferJob(program, QStringLiteral("Upload Canceled"), AbortKind::Canceled);
  return upload;
}

// The upload stages after an optional backup: plan, finish, program. Each
// stage that stops has ended the job through the abort path.
void Upload(Program& program) {
  const TransferJobInputs& in = program.transfer.job.in;
  program.ui.SetProgressCaption(DeviceCaption(program, QStringLiteral(" Upload to ")));
  UploadWork work;
  if (!in.resumeUpload) {
    const ChipSections before = TakeSections(program);
    const InstrumentIdentity identity = IdentityOf(program.link.chips);
    const LearnedValues learned = program.link.learned;
    if (!in.checklistUpload && !PlanUpload(program, work)) return;
    if (!FinishPlan(program, work)) return;
    if (!KeepsIdentity(program, identity, work)) {
      program.link.learned = learned;
      return;
    }
    if ((in.dryRun || in.showChanges) && !ShowChanges(program, SummarizeUpload(program, before, work, in.verifyAfterWrite))) {
      // What the pass learned from the package is not the instrument's.
      program.link.learned = learned;
      return;
    }
  }
  ProgramUpload(program, work);
}

}  // namespace

QString DeviceCaption(const Program& program, const QString& what) {
  const LinkState& link = program.link;
  const BusDevice& device = link.qbxDevices[std::clamp(link.targetQbxIndex, 0, kMaxBusDevices - 1)];
  const QString& step = program.transfer.upgradeStep;
  return (step.isEmpty() ? QString() : QLatin1Char(' ') + step + QStringLiteral(" -")) + what +
         ProductName(device.productType) + QStringLiteral(" S/N ") + QString::number(device.serialNumber) +
         QStringLiteral(" in progress");
}

void RunTransferJob(Program& program, const TransferJobInputs& inputs) {
  program.transfer.job.in = inputs;
  program.transfer.jobControl = std::make_shared<JobControl>();
}

void ShowProgressWindow(Program& program) {
  TransferState& transfer = program.transfer;
  // A job that does not run leaves no results: the last job's must not be
  // read as this one's.
  if (transfer.jobControl->Stopped()) {
    program.Log(QStringLiteral("Progress window not shown: no job prepared"));
    transfer.jobControl->Finish();
    transfer.job.out = {};
    return;
  }
  // The window opens with the caption of the job's first stage, so no job is
  // ever shown, even for the moment before it starts, as something it is not.
  const TransferJobInputs& in = transfer.job.in;
  const auto busyBox = [&program] {
    MsgBoxKeepingPort(program, QStringLiteral("Uploading. Please Wait."), Mb::Ok, QStringLiteral("Uploading"));
  };
  ProgressWindowFlags flags{transfer.jobControl, busyBox};
  // A backup stopped half-way keeps what was read under a name that no one
  // takes for a finished backup.
  if (in.doBackup && in.backupOnly) {
    flags.stopQuestion = QStringLiteral("Stop the backup? The blocks read so far stay in \"") + in.bfName +
                         kPartialSuffix + QStringLiteral("\", which is not a complete backup.");
    flags.stopTitle = QStringLiteral("Stop the backup?");
  }
  program.ui.OpenProgressWindow(flags, in.doBackup && !in.resumeUpload ? BackupCaption(program) : kUploadCaption);
  WaitMs(program, kJobStartDelayMs);
  if (transfer.jobControl->Stopped()) {
    program.Log(QStringLiteral("Progress window closed before the job started"));
    transfer.jobControl->Finish();
    transfer.job.out = {};
    // Nothing ran, so nothing was written: the caller must not take the job
    // for one cut off in the middle of programming.
    transfer.job.out.stoppedBeforeWriting = true;
    program.ui.CloseProgressWindow();
    return;
  }
  DoUpload(program);
}

void DoUpload(Program& program) {
  TransferState& transfer = program.transfer;
  TransferJob& job = transfer.job;
  const int64_t start = program.clock.MonotonicMs();
  job.out = {};
  transfer.jobControl->Begin();
  transfer.retries = 0;
  transfer.statusLineActive = true;
  program.ui.DisableProgressWindow();
  if (job.in.resumeUpload) {
    // The instrument holds half of the interrupted upload: nothing to back
    // up, nothing to plan; the recorded plan is programmed again.
    Upload(program);
  } else if (!job.in.doBackup || CreateBackup(program)) {
    if (job.in.backupOnly) {
      job.in.backupOnly = false;
      EndTransferJob(program);
    } else {
      Upload(program);
    }
  }
  program.Log(QStringLiteral("Transfer job %1 after %2 ms, %3 packet retries")
                  .arg(job.out.jobSucceeded ? QStringLiteral("succeeded") : QStringLiteral("stopped"))
                  .arg(program.clock.MonotonicMs() - start)
                  .arg(transfer.retries));
}

void SetProgressRange(Program& program, int minimum, int maximum) {
  StartMeter(program, minimum, {{QString(), maximum - minimum, 1}});
}

void SetProgressPhases(Program& program, std::vector<ProgressPhase> phases) {
  StartMeter(program, 0, std::move(phases));
}

void NextProgressPhase(Program& program) {
  ProgressMeter& meter = program.transfer.progress;
  if (meter.phase + 1 >= static_cast<int>(meter.phases.size())) return;
  const ProgressPhase& done = meter.phases[meter.phase];
  const int64_t now = program.clock.MonotonicMs();
  meter.unitsBefore += static_cast<int64_t>(done.blocks) * done.weight;
  meter.msBefore += now - meter.startMs;
  ++meter.phase;
  meter.value = 0;
  meter.startMs = now;
  meter.lastRateMs = 0;
  program.ui.SetProgressValue(meter.minimum + static_cast<int>(meter.unitsBefore));
}

void SetProgressValue(Program& program, int value) {
  ProgressMeter& meter = program.transfer.progress;
  meter.value = value;
  const int weight = meter.phases.empty() ? 1 : meter.phases[meter.phase].weight;
  program.ui.SetProgressValue(meter.minimum + static_cast<int>(meter.unitsBefore) + value * weight);
  UpdateRateLine(program);
}

void StepProgress(Program& program) { SetProgressValue(program, program.transfer.progress.value + 1); }

void CountRetries(Program& program, int failedAttempts) { program.transfer.retries += failedAttempts; }

void EndTransferJob(Program& program) {
  program.transfer.job.out.jobSucceeded = true;
  // The device now carries the version the package gave it (the planning
  // set it): the service record's version after. A dry run changed nothing.
  const TransferJobInputs& in = program.transfer.job.in;
  if (!in.newUploadFileName.isEmpty() && !in.dryRun) {
    const LearnedValues& learned = program.link.learned;
    program.trail.Connected(learned.instrumentProductType, learned.instrumentSerial, -1,
                            FormatVersion(learned.instrumentVersion));
  }
  program.transfer.statusLineActive = false;
  program.transfer.jobControl->Finish();
  program.ui.CloseProgressWindow();
}

void StopTransferJob(Program& program, const QString& text, AbortKind kind) {
  program.transfer.job.out.stoppedBeforeWriting = true;
  AbortOperation(program, text, kind);
}

}  // namespace orvane
