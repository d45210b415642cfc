// Whole uploads of packages through the transfer job: a full restore of a
// complete backup onto an instrument holding other contents, over a clean
// line and over lines that lose, corrupt and refuse packets. The instrument
// must end up holding the backup's contents in every block.
#include <algorithm>

#include "e2e/FlashImage.h"
#include "e2e/PlanFixture.h"
#include "e2e/SimFixture.h"
#include "link/Crc16.h"
#include "device/FirmwareVersion.h"
#include "link/Connection.h"
#include "sim/Presets.h"
#include "support/NamedCase.h"
#include "support/TestPackages.h"
#include "transfer/TransferJob.h"

namespace orvane::test {
namespace {

// One transfer job that uploads the package, as the upload actions run it.
void RunUploadJob(Program& program, const QString& package) {
  TransferJobInputs in;
  in.newUploadFileName = package;
  RunTransferJob(program, in);
  ShowProgressWindow(program);
}

// A chip's datamap entries in type order: the restore may list them in
// another order than the backup's instrument did.
std::vector<QByteArray> SortedEntries(const QByteArray& flash, int datamapStart) {
  const qsizetype map = qsizetype(datamapStart) * kBlockBytes;
  std::vector<QByteArray> entries;
  for (int i = 0; i < Word(flash, map); ++i) entries.push_back(flash.mid(map + 2 + qsizetype(i) * kEntryBytes, kEntryBytes));
  std::sort(entries.begin(), entries.end());
  return entries;
}

struct LineCase : NamedCase {
  bool faulty;
  sim::FaultKind kind;
  int every;
};

class FullRestoreTest : public SimFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FullRestoreTest, InstrumentHoldsTheBackupInEveryBlock) {
  const LineCase& c = GetParam();
  const sim::InstrumentModel backup = *sim::BuildPreset(QStringLiteral("ems-r4"));
  // The instrument runs older firmware and holds other firmware, settings
  // and calibration contents than the backup.
  Start(QStringLiteral("ems-r4"), {}, [](sim::InstrumentModel& m) {
    SetDatamapEntry(m, 0, 12, {3, 0, 0, 5});
    for (const int b : {64, 65, 1500, 2112, 2116, 2123, 4096, 5200})
      m.flash[0].replace(qsizetype(b) * kBlockBytes, kBlockBytes, QByteArray(kBlockBytes, char(b)));
  });
  const QString package = WritePackage(t_.env.appData() + QStringLiteral("backup.efs"), backup,
                                       {.typeLine = kTypeOverwriteAll});
  if (c.faulty) {
    sim::FaultRule rule;
    rule.kind = c.kind;
    rule.trigger = sim::FaultTrigger::EveryNth;
    rule.every = c.every;
    Sim().AddFault(rule);
  }
  SelectType(3);
  ExpectConnectPrompt(ProductName(3));
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  RunUploadJob(P(), package);
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded) << Ui().Boxes().join(QLatin1Char('\n')).toStdString();
  if (c.faulty) {
    EXPECT_GT(Sim().FaultCount(c.kind), 0);
  }
  EXPECT_EQ(ReadAll(UploadStatePath(P())), "Uploading=false\r\n");

  for (size_t chip = 0; chip < backup.chips.size(); ++chip) {
    const sim::ChipModel& model = backup.chips[chip];
    const QByteArray& want = backup.flash[chip];
    QByteArray have;
    for (int b = 0; b < model.blockCount; ++b) have += Sim().ReadFlash(0, int(chip), b);
    const qsizetype mapStart = qsizetype(model.datamapStart) * kBlockBytes;
    const qsizetype mapEnd = mapStart + qsizetype(model.datamapBlocks) * kBlockBytes;
    EXPECT_TRUE(have.left(mapStart) == want.left(mapStart) && have.mid(mapEnd) == want.mid(mapEnd))
        << "chip " << chip << " differs outside its datamap";
    EXPECT_EQ(SortedEntries(have, model.datamapStart), SortedEntries(want, model.datamapStart)) << "chip " << chip;
    const qsizetype used = mapStart + 2 + Word(have, mapStart) * kEntryBytes;
    EXPECT_EQ(have.mid(used, mapEnd - used), QByteArray(mapEnd - used, '0')) << "the datamap's fill";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FullRestoreTest,
    ::testing::Values(LineCase{"Clean", false, sim::FaultKind::Nak, 0},
                      LineCase{"Nak", true, sim::FaultKind::Nak, 23},
                      LineCase{"LostAck", true, sim::FaultKind::MissingAck, 29},
                      LineCase{"CorruptCrc", true, sim::FaultKind::CorruptCrc, 3},
                      LineCase{"DroppedByte", true, sim::FaultKind::DropByte, 31}),
    CaseName());

// A loader update, on a chip written block by block and on one erased by
// sector. Its records, in package order, on the chip being updated:
//   a new section (type 31) in block B+1;
//   the companion (the new loader) in B..B+1, which borrows that place until
//   the reset: its lines go out before it, and afterwards the place holds
//   what it held before, except where the earlier record put its block;
//   a load-with section in B+10..B+11, which keeps the package's lines;
//   a movable section, shrunk to 4 blocks, that is not overwritten but loaded
//   with the companion at B+20: its old blocks go there, and its datamap
//   entry moves with them and carries their CRC.
// The package's last record names the chip the reset goes to; on the display
// that is the magnetometer's chip, which this instrument lacks.
// On the sectored chip (8 sectors of 128 blocks, then sectors of 1024) the
// instrument holds filler in the free blocks 2052-4095. With B = 3052 the
// moved section lands on 3072, the first block of a sector that nothing else
// touches: its load-with write erases blocks 3072-4095 before the reset, so
// the filler in 3076-4095 must come back with the sector rewritten after it.
struct LoaderCase : NamedCase {
  const char* preset;
  int type;
  int chip;           // the chip being updated (index)
  int datamapStart;   // its datamap's block
  int companion;      // the companion type for that chip's loader
  int base;           // B: free blocks on that chip
  int moved;          // the movable section ...
  int movedFrom;      // ... and where the instrument holds it
  int versionDatamap; // the version entry is on chip 0, its datamap here
  int lastWhichChip;  // 0: the moved section's record comes last
};

class LoaderUpdateTest : public SimFixture, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderUpdateTest, InstrumentHoldsWhatEachRecordLeaves) {
  const LoaderCase& c = GetParam();
  constexpr int kMovedBlocks = 4;
  const int b = c.base;
  const auto fill = [](char byte) { return QByteArray(kBlockBytes, byte); };
  const auto shrink = [&](sim::InstrumentModel& m) { SetDatamapEntry(m, c.chip, c.moved, {1, c.movedFrom, kMovedBlocks, 0}); };
  Start(QString::fromLatin1(c.preset), {}, shrink);
  sim::InstrumentModel model = *sim::BuildPreset(QString::fromLatin1(c.preset));
  shrink(model);
  int revision = 0;
  const QString package = WritePackage(t_.env.appData() + QStringLiteral("loader.efs"), model, {.edit = [&](Records& r) {
    KeepOnly(r, {12, c.moved});
    PackageRecord moved = *FindRecord(r, c.moved);
    RemoveRecords(r, c.moved);
    revision = ++FindRecord(r, 12)->values[3];  // newer firmware: no re-upload question
    PackageRecord added;
    added.sectionId = 31;
    added.sectionName = QStringLiteral("Layouts");
    added.versionNumber = 1;
    added.whichChip = c.chip + 1;
    added.startingBlock = b + 1;
    FillLines(added, "A7", 1);
    PackageRecord companion = added;
    companion.sectionId = c.companion;
    companion.sectionName = QStringLiteral("New loader");
    companion.versionNumber = 2;
    companion.startingBlock = b;
    FillLines(companion, "C1", 2);
    PackageRecord loadedWith = companion;
    loadedWith.sectionId = 46;
    loadedWith.loadWithSectionId = c.companion;
    loadedWith.startingBlock = b + 10;
    FillLines(loadedWith, "D2", 2);
    moved.overwriteExisting = QStringLiteral("FALSE");
    moved.loadWithSectionId = c.companion;
    moved.startingBlock = b + 20;
    FillLines(moved, "EE");  // not overwritten: its lines are not used
    for (const PackageRecord& record : {added, companion, loadedWith, moved}) r.push_back(record);
    if (c.lastWhichChip) {
      PackageRecord last = *FindRecord(r, 12);  // the magnetometer's version entry
      last.sectionId = 34;
      last.whichChip = c.lastWhichChip;
      r.push_back(last);
    }
  }});
  P().settings.askIfConnected = false;
  SelectType(c.type);
  ASSERT_TRUE(Connect(P(), {.newConnection = true}));
  const Flash before = ReadFlash(Sim(), P());
  Ui().ExpectBox(QStringLiteral("Instrument will be reset"), QStringLiteral("will be reset"), MbAnswer::Ok);
  RunUploadJob(P(), package);
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded) << Ui().Boxes().join(QLatin1Char('\n')).toStdString();

  // What the instrument must hold, block by block and entry by entry.
  Flash expected = before;
  Put(expected, c.chip, b + 1, fill('\xA7'));
  for (const int block : {b + 10, b + 11}) Put(expected, c.chip, block, fill('\xD2'));
  const QByteArray movedBytes = before[c.chip].mid(qsizetype(c.movedFrom) * kBlockBytes, kMovedBlocks * kBlockBytes);
  for (int i = 0; i < kMovedBlocks; ++i) Put(expected, c.chip, b + 20 + i, movedBytes.mid(i * kBlockBytes, kBlockBytes));
  PutEntryValue(expected, 0, c.versionDatamap, 12, 4, revision);
  PutEntryValue(expected, c.chip, c.datamapStart, c.moved, 2, b + 20);
  PutEntryValue(expected, c.chip, c.datamapStart, c.moved, 4, Crc16(movedBytes));
  AppendEntry(expected, c.chip, c.datamapStart, {31, 1, b + 1, 1, Crc16(fill('\xA7'))});
  ExpectFlash(ReadFlash(Sim(), P()), expected);

  // The new loader went out before the reset, and the reset only to the
  // chips written before it that are there.
  const QByteArray plan = ReadAll(P().dataFolder + QStringLiteral("UpdateBatch") +
                                  QString::number(P().log.InstanceSlot()) + QStringLiteral(".txt"));
  const QByteArray beforeReset = plan.left(plan.indexOf("EOT"));
  for (const int block : {b, b + 1})
    EXPECT_TRUE(beforeReset.contains(QByteArray::number(block) + "\r\n" + QByteArray("C1").repeated(kBlockBytes)))
        << "the new loader's block " << block << " before the reset";
  for (int chip = 0; chip < kMaxChips; ++chip)
    EXPECT_EQ(Sim().PacketsReceived(4, chip), chip == c.chip ? 1 : 0) << "EOT to chip " << chip;
}

INSTANTIATE_TEST_SUITE_P(
    Chips, LoaderUpdateTest,
    ::testing::Values(LoaderCase{"PlainChip", "efis-r4-noedc", 16, 0, 8, 24, 3000, 8, 5120, 8, 5},
                      LoaderCase{"SectoredChip", "nx-adahrs-1", 10, 1, 0, 25, 1200, 29, 2048, 4, 0},
                      LoaderCase{"SectoredChipMovedToSectorStart", "nx-adahrs-1", 10, 1, 0, 25, 3052, 29, 2048, 4, 0}),
    CaseName());

// A power user who skips a settings section that no longer fits where the
// instrument keeps it gets the rest of the settings: the skipped section is
// left where and as it is, even though the package's size would run past the
// chip's end from there. Nothing changes on the instrument.
TEST_F(SimFixture, SkippedSettingsSectionLeavesTheInstrumentAsItIs) {
  constexpr int kLastBlocks = 65536 - 4;  // the engine profile, shrunk into the chip's last 4 blocks
  const auto edit = [](sim::InstrumentModel& m) { SetDatamapEntry(m, 0, 36, {2, kLastBlocks, 4, 0}); };
  Start(QStringLiteral("ems-r4"), {}, edit);
  sim::InstrumentModel model = *sim::BuildPreset(QStringLiteral("ems-r4"));
  edit(model);
  const QString package = WritePackage(t_.env.appData() + QStringLiteral("settings.efs"), model,
                                       {.typeLine = kTypeSettingsBackup, .edit = [](Records& r) {
                                          KeepOnly(r, {12, 36});
                                          FindRecord(r, 36)->startingBlock = 5376;
                                          FillLines(*FindRecord(r, 36), "36", 8);
                                        }});
  P().settings.powerUserMode = true;
  SelectType(3);
  ExpectConnectPrompt(ProductName(3));
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  const Flash before = ReadFlash(Sim(), P());
  Ui().ExpectBox(QStringLiteral("Continue with Error?"),
                 QStringLiteral("(ID=36) is not compatible with instrument firmware. \r\n(Section's size in flash got "
                                "smaller.) Continue upload?\r\n\r\n Yes = Skip this section and continue settings upload"),
                 MbAnswer::Yes);
  RunUploadJob(P(), package);
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded) << Ui().Boxes().join(QLatin1Char('\n')).toStdString();
  ExpectFlash(ReadFlash(Sim(), P()), before);
}

// The results read after a job are that job's: a window closed before its
// job starts leaves none, and the engine clears them when it starts, so a job
// run again in the same window that loses the line is no success.
TEST_F(SimFixture, ResultsAreThoseOfTheJobThatRan) {
  Start(QStringLiteral("servo"));
  const sim::InstrumentModel model = *sim::BuildPreset(QStringLiteral("servo"));
  const QString package = WritePackage(t_.env.appData() + QStringLiteral("servo.efs"), model, {.edit = [](Records& r) {
    KeepOnly(r, {12, 42});
    ++FindRecord(r, 12)->values[3];
    FillLines(*FindRecord(r, 42), "42");
  }});
  P().settings.askIfConnected = false;
  SelectType(9);
  ASSERT_TRUE(Connect(P(), {.newConnection = true}));
  RunUploadJob(P(), package);
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded);
  const QString reupload = QStringLiteral("Re-upload ") + FormatVersion(P().link.learned.instrumentVersion) +
                           QStringLiteral(" firmware?");

  RunTransferJob(P(), {.newUploadFileName = package});
  P().transfer.jobControl->Cancel();  // the window closed before the job started
  ShowProgressWindow(P());
  EXPECT_FALSE(P().transfer.job.out.jobSucceeded);

  Ui().ExpectBox(reupload, QStringLiteral("again?"), MbAnswer::Yes);
  RunUploadJob(P(), package);
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded);
  // The same job again; the power goes while the parameters are written.
  Sim().AddFault({.kind = sim::FaultKind::PowerLoss, .limit = 1, .packetKind = 'W', .block = 193});
  Ui().ExpectBox(reupload, QStringLiteral("again?"), MbAnswer::Yes);
  Ui().ExpectBox(QStringLiteral("Servo: Operation aborted"), QStringLiteral("Error!!! Connection with Servo has been lost."),
                 MbAnswer::Ok);
  ShowProgressWindow(P());
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(P().transfer.job.out.jobSucceeded);
  EXPECT_FALSE(P().transfer.job.out.stoppedBeforeWriting);
}

}  // namespace
}  // namespace orvane::test
