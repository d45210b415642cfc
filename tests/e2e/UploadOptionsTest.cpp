// The upload options of ours against the simulated instruments: the dry run's
// summary (worked out by hand for an upgrade, and for a complete backup with
// moved and grown sections, an upgrade and a settings package compared with
// the blocks the real upload then writes), the summary shown before
// programming and its "Cancel", and verify after write catching a block the
// flash took wrongly, which an upload without it reports as a success. After
// every verified upload the whole flash is compared with what it must hold.
#include <map>

#include "e2e/PlanFixture.h"
#include "operations/FirmwareUpload.h"
#include "sim/Faults.h"
#include "support/NamedCase.h"

namespace orvane::test {
namespace {

constexpr int kEmsType = 3;
using Blocks = std::vector<std::pair<int, int>>;
using FlashImage = std::vector<QByteArray>;  // per chip, every block

// The plan file's writes: (chip index, block) in order, and the last bytes
// each block was sent.
struct PlanWrites {
  Blocks order;
  std::map<std::pair<int, int>, QByteArray> last;
};

PlanWrites ReadPlanWrites(const QByteArray& plan) {
  PlanWrites writes;
  const QList<QByteArray> lines = plan.split('\n');
  for (qsizetype i = 0; i + 2 < lines.size();) {
    bool chipOk = false, blockOk = false;
    const int chip = lines[i].trimmed().toInt(&chipOk);
    const int block = lines[i + 1].trimmed().toInt(&blockOk);
    if (!chipOk || !blockOk) {
      i += chipOk ? 3 : 1;  // a reset (chip, "EOT", delay) or a marker
      continue;
    }
    writes.order.emplace_back(chip - 1, block);
    writes.last[{chip - 1, block}] = QByteArray::fromHex(lines[i + 2].trimmed());
    i += 3;
  }
  return writes;
}

sim::FaultRule Fault(const char* text) {
  sim::FaultRule rule;
  QString error;
  EXPECT_TRUE(sim::ParseFaultRule(QString::fromLatin1(text), rule, error)) << error.toStdString();
  return rule;
}

class UploadOptionsTest : public PlanTest {
 protected:
  void On(const QString& preset, int type) {
    Start(preset);
    model_ = *sim::BuildPreset(preset);
    SelectType(type);
    name_ = ProductName(type);
  }
  QString Upgrade() {
    return Package({.edit = [](Records& r) { FirmwareOnly(r, {3, 1, 0, 2}, "A1"); }});
  }
  FlashImage ReadFlash() {
    FlashImage flash;
    for (size_t c = 0; c < model_.chips.size(); ++c) {
      QByteArray chip;
      for (int b = 0; b < model_.chips[c].blockCount; ++b) chip += Sim().ReadFlash(0, int(c), b);
      flash.push_back(chip);
    }
    return flash;
  }
  // What the flash must hold after the plan: as before, with each written
  // block holding what was sent to it last.
  FlashImage AfterPlan(FlashImage flash, const PlanWrites& writes) {
    for (const auto& [key, bytes] : writes.last) flash[key.first].replace(key.second * kBlockBytes, kBlockBytes, bytes);
    return flash;
  }
  // The blocks where the flash differs from what it must hold.
  Blocks Differences(const FlashImage& expected) {
    const FlashImage now = ReadFlash();
    Blocks differ;
    for (size_t c = 0; c < now.size(); ++c)
      for (int b = 0; b < model_.chips[c].blockCount; ++b)
        if (now[c].mid(b * kBlockBytes, kBlockBytes) != expected[c].mid(b * kBlockBytes, kBlockBytes))
          differ.emplace_back(int(c), b);
    return differ;
  }
  QByteArray PlanFile() {
    return ReadAll(P().dataFolder + QStringLiteral("UpdateBatch") + QString::number(P().log.InstanceSlot()) +
                   QStringLiteral(".txt"));
  }
  TransferJobOutputs RunJob(const QString& package, bool dryRun, bool verify) {
    TransferJobInputs in;
    in.newUploadFileName = package;
    in.dryRun = dryRun;
    in.verifyAfterWrite = verify;
    RunTransferJob(P(), in);
    ShowProgressWindow(P());
    return P().transfer.job.out;
  }
};

// The upgrade of ems-r4 (firmware 3.0.0.7) to 3.1.0.2, worked out by hand:
// chip 1 holds 13 entries and chip 2 two; the package names the code section
// (type 1, blocks 64-2111, version 307 -> 312) and the version entry. The
// plan writes the 2048 code blocks and the datamaps (4 blocks on chip 1, 1 on
// chip 2): 2053 writes of 74 bytes on the line (packet and ACK), 8 of them a
// byte longer (blocks 283, 539, ..., 2075 have 27 in their number), and each
// chip's last block read back (146 bytes): 152 222 bytes of 10 bits at
// 115 200 baud, 13.2 s, shown as 0:14.
TEST_F(UploadOptionsTest, DryRunShowsTheUpgradeAndWritesNothing) {
  On(QStringLiteral("ems-r4"), kEmsType);
  const QString package = Upgrade();
  const FlashImage before = ReadFlash();
  Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"), QStringLiteral("power down"),
                 MbAnswer::Ok);
  ExpectConnectPrompt(name_);
  const QString summary =
      QStringLiteral("Chip 1, type 1 (PSoC1 Firmware): start 64, 2048 blocks -> start 64, 2048 blocks; version 307 -> 312; "
                     "write\r\n"
                     "Chip 1, type 12 (Firmware Version): values 3, 0, 0, 7 -> 3, 1, 0, 2; write\r\n"
                     "13 entries kept unchanged\r\n"
                     "2053 blocks would be written\r\n"
                     "Estimated time: 0:14 at 115200 baud");
  Ui().ExpectBox(QStringLiteral("Dry run: EMS-R4 S/N 30456"), summary, MbAnswer::Ok);
  EXPECT_TRUE(UploadNewFirmware(P(), {.uploadFileName = package, .dryRun = true}));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(P().transfer.job.out.changeSummary, summary);
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);
  EXPECT_TRUE(Differences(before).empty());
  EXPECT_FALSE(QFile::exists(UploadStatePath(P()))) << "the upload state file is not touched";
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run) << "disconnected";

  // With verification the estimate adds each written block read back once
  // (146 bytes, the 8 blocks with 27 in their number a byte longer):
  // 299 746 bytes, 26.0 s, shown as 0:27 beside the writing's 0:14.
  ExpectConnectPrompt(name_);
  QString verified = summary;
  verified.replace(QStringLiteral("Estimated time: 0:14 at 115200 baud"),
                   QStringLiteral("Estimated time: 0:41 at 115200 baud (writing 0:14, verifying 0:27)"));
  Ui().ExpectBox(QStringLiteral("Dry run: EMS-R4 S/N 30456"), verified, MbAnswer::Ok);
  EXPECT_TRUE(UploadNewFirmware(P(), {.uploadFileName = package, .verifyAfterWrite = true, .dryRun = true}));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(P().transfer.job.out.changeSummary, verified);
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);
}

// The summary's blocks are the blocks the real upload then writes, in the
// same order, for the three kinds of package; the verified upload leaves
// every block as the plan says.
struct SummaryCase : NamedCase {
  QString typeLine;
  std::function<void(Records&)> edit;
  QStringList lines;  // lines the summary must hold
  int blocks;         // the blocks it names, worked out by hand
  QList<Box> questions;  // asked by the package pass, in the dry run and again in the upload
};

class SummaryTest : public UploadOptionsTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, NamesTheBlocksTheUploadWrites) {
  const SummaryCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), kEmsType);
  P().settings.askIfConnected = false;
  const QString package = Package({.typeLine = c.typeLine, .edit = c.edit});
  const FlashImage before = ReadFlash();
  ExpectBoxes(c.questions);
  const TransferJobOutputs dry = RunJob(package, true, false);
  ASSERT_TRUE(dry.jobSucceeded) << Ui().Boxes().join(QLatin1Char('\n')).toStdString();
  for (const QString& line : c.lines)
    EXPECT_TRUE(dry.changeSummary.split(QStringLiteral("\r\n")).contains(line))
        << line.toStdString() << "\nin\n" << dry.changeSummary.toStdString();
  EXPECT_TRUE(dry.changeSummary.split(QStringLiteral("\r\n")).contains(QStringLiteral("%1 blocks would be written").arg(c.blocks)))
      << dry.changeSummary.toStdString();
  EXPECT_EQ(int(dry.changeBlocks.size()), c.blocks);
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);

  ASSERT_TRUE(Disconnect(P(), true, false));
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  ExpectBoxes(c.questions);
  const TransferJobOutputs real = RunJob(package, false, true);
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(real.jobSucceeded) << Ui().Boxes().join(QLatin1Char('\n')).toStdString();
  const PlanWrites writes = ReadPlanWrites(PlanFile());
  EXPECT_EQ(writes.order, dry.changeBlocks);
  EXPECT_EQ(real.blocksVerified, int(writes.last.size()));
  EXPECT_EQ(real.blocksRewritten, 0);
  EXPECT_TRUE(Differences(AfterPlan(before, writes)).empty());
}

// The counts, on ems-r4: every chip's datamap is written again (4 blocks on
// chip 1, 1 on chip 2). A complete backup drops every entry but the loaders
// (kept, being no newer) and writes the rest where the file puts them: on
// chip 1 the hardware revision (1), code (2048), calibrations (4 and 8),
// checklists (64), lockdown record (1), graphics (1024), fonts grown to 270,
// the engine profile moved (16) and the data log header (16); on chip 2 its code
// (192): 3649. The upgrade writes the code (2048): 2053. The settings write
// the user settings (8) and the checklists (64): 77.
void MovedAndGrown(Records& r) {
  FindRecord(r, 36)->startingBlock = 5400;  // the engine profile moves up
  FillLines(*FindRecord(r, 8), "5E", 270);   // and the fonts grow into its place
}

INSTANTIATE_TEST_SUITE_P(
    Packages, SummaryTest,
    ::testing::Values(
        SummaryCase{"CompleteBackup", kTypeOverwriteAll, MovedAndGrown,
                    {QStringLiteral("Chip 1, type 8 (Display Fonts): start 5120, 256 blocks -> start 5120, 270 blocks; "
                                    "version 2 -> 2; write"),
                     QStringLiteral("Chip 1, type 36 (Engine Profile): start 5376, 16 blocks -> start 5400, 16 blocks; "
                                    "version 2 -> 2; move"),
                     QStringLiteral("Chip 1, type 19 (PSoC1 Loader): start 0, 8 blocks -> start 0, 8 blocks; "
                                    "version 1 -> 1; keep")},
                    3649,
                    {{"Re-upload 3.0.0.7 firmware?", "already loaded", MbAnswer::Yes}}},
        SummaryCase{"Upgrade", kTypeUpgrade, [](Records& r) { FirmwareOnly(r, {3, 1, 0, 2}, "A1"); },
                    {QStringLiteral("Chip 1, type 1 (PSoC1 Firmware): start 64, 2048 blocks -> start 64, 2048 blocks; "
                                    "version 307 -> 312; write")},
                    2053},
        SummaryCase{"Settings", kTypeSettingsBackup,
                    [](Records& r) {
                      KeepOnly(r, {30, 10});
                      FillLines(*FindRecord(r, 30), "3C");
                    },
                    {QStringLiteral("Chip 1, type 30 (User Settings): start 2116, 8 blocks -> start 2116, 8 blocks; "
                                    "version 3 -> 3; write")},
                    77}),
    CaseName());

// A write the flash acknowledges but takes wrongly: verify finds it, writes
// it again and the instrument holds the plan; without verify the same upload
// says it succeeded and the block stays wrong.
class BadWriteTest : public UploadOptionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BadWriteTest, VerifyCatchesWhatTheUploadAloneMisses) {
  const bool verify = GetParam();
  Connected(QStringLiteral("ems-r4"), kEmsType);
  const FlashImage before = ReadFlash();
  Sim().AddFault(Fault("bad-write:every=100,limit=1"));
  const TransferJobOutputs out = RunJob(Upgrade(), false, verify);
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(out.jobSucceeded);
  EXPECT_EQ(Sim().FaultCount(sim::FaultKind::BadWrite), 1);
  const PlanWrites writes = ReadPlanWrites(PlanFile());
  const Blocks differ = Differences(AfterPlan(before, writes));
  if (verify) {
    EXPECT_TRUE(differ.empty());
    EXPECT_EQ(out.blocksVerified, 2053);
    EXPECT_EQ(out.blocksRewritten, 1);
    // One bar over the writing and the reading back, each block weighed by
    // its line bytes (74 written, 146 read), run to its end.
    const ScriptedUi::ProgressRecord progress = Ui().Progress();
    EXPECT_EQ(progress.maximum, 2053 * 74 + 2053 * 146);
    EXPECT_EQ(progress.lastValue, progress.maximum);
  } else {
    EXPECT_EQ(differ, Blocks{writes.order[99]}) << "the 100th write";
    EXPECT_EQ(out.blocksVerified, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Options, BadWriteTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Verified" : "NotVerified");
                         });

// A block that stays wrong however often it is written: the upload fails
// naming it, never as a success; the next upload action offers to continue,
// and with a sound flash the continued upload is verified.
TEST_F(UploadOptionsTest, AFailedVerifyKeepsTheUploadToContinue) {
  On(QStringLiteral("ems-r4"), kEmsType);
  const QString package = Upgrade();
  const FlashImage before = ReadFlash();
  Sim().AddFault(Fault("bad-write:block=100,chip=0"));
  Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"), QStringLiteral("power down"),
                 MbAnswer::Ok);
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Create backup of EMS-R4?"), QStringLiteral("before this upload?"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("EMS-R4: Operation aborted"), QStringLiteral("Verify failed: chip #1 (block 100)"),
                 MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Upload Failed - Do not disconnect!"), QStringLiteral("Upload failed to EMS-R4"),
                 MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package, .verifyAfterWrite = true}));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(Sim().PacketsReceived('W', 0, 100), 2) << "written, then once more";
  ASSERT_TRUE(ReadUploadState(P()).has_value()) << "the upload is remembered as unfinished";
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Loader) << "the instrument was not started on a bad block";

  Sim().ClearFaults();
  Ui().ExpectBox(QStringLiteral("Continue last upload?"), QStringLiteral("Continue last upload?"), MbAnswer::Yes);
  ExpectConnectPrompt(name_);
  // A resumed upload says what the instrument now runs.
  Ui().ExpectBox(QStringLiteral("Upload Successful"),
                 QStringLiteral("Upload Successfully Completed\r\n\r\nEMS-R4 serial number 30456 now runs firmware "
                                "3.1.0.2.\r\n\r\nUpload verified: 2053 blocks read back, 0 rewritten"),
                 MbAnswer::Ok);
  EXPECT_TRUE(UploadNewFirmware(P(), {.verifyAfterWrite = true}));
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(ReadUploadState(P()).has_value());
  EXPECT_TRUE(Differences(AfterPlan(before, ReadPlanWrites(PlanFile()))).empty());
}

// "Show the changes before uploading": Cancel ends the action as a canceled
// upload does and writes nothing; Upload goes on with the same plan.
TEST_F(UploadOptionsTest, TheSummaryBeforeUploadingCanCancel) {
  On(QStringLiteral("ems-r4"), kEmsType);
  const QString package = Upgrade();
  const FlashImage before = ReadFlash();
  Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"), QStringLiteral("power down"),
                 MbAnswer::Ok);
  for (const int answer : {MbAnswer::Cancel, MbAnswer::Ok}) {
    ExpectConnectPrompt(name_);
    Ui().ExpectBox(QStringLiteral("Create backup of EMS-R4?"), QStringLiteral("before this upload?"), MbAnswer::No);
    Ui().ExpectBox(QStringLiteral("Changes this upload will make"), QStringLiteral("2053 blocks would be written"), answer);
    if (answer == MbAnswer::Cancel)
      Ui().ExpectBox(QStringLiteral("EMS-R4: Operation canceled"), QStringLiteral("Upload Canceled"), MbAnswer::Ok);
    else
      Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload Successfully Completed"), MbAnswer::Ok);
    EXPECT_EQ(UploadNewFirmware(P(), {.uploadFileName = package, .showChanges = true}), answer == MbAnswer::Ok);
    Ui().VerifyAllAnswered();
    if (answer == MbAnswer::Cancel) {
      EXPECT_EQ(Sim().PacketsReceived('W'), 0);
      EXPECT_TRUE(Differences(before).empty());
      EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
      clock_.nowMs += 5000;  // the instrument is running again
    }
  }
  EXPECT_TRUE(Differences(AfterPlan(before, ReadPlanWrites(PlanFile()))).empty());
}

}  // namespace
}  // namespace orvane::test
