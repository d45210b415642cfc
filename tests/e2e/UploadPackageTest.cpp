// Whole uploads of packages through the transfer job: a full restore of a
// complete backup onto an instrument holding other contents, over a clean
// line and over lines that lose, corrupt and refuse packets. The instrument
// must end up holding the backup's contents in every block.
#include <algorithm>

#include "e2e/SimFixture.h"
#include "link/Connection.h"
#include "sim/Presets.h"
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

constexpr int kEntryBytes = 10;

int Word(const QByteArray& bytes, qsizetype at) { return uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]); }

// A chip's datamap entries in type order: the restore may list them in
// another order than the backup's instrument did.
std::vector<QByteArray> SortedEntries(const QByteArray& flash, int datamapStart) {
  const qsizetype map = qsizetype(datamapStart) * kBlockBytes;
  std::vector<QByteArray> entries;
  for (int i = 0; i < Word(flash, map); ++i) entries.push_back(flash.mid(map + 2 + qsizetype(i) * kEntryBytes, kEntryBytes));
  std::sort(entries.begin(), entries.end());
  return entries;
}

struct LineCase {
  const char* test;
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
  if (c.faulty) EXPECT_GT(Sim().FaultCount(c.kind), 0);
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
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.test); });

// A new loader for chip 0 with a section loaded with it: their writes and
// chip 0's new datamap go first, then the reset, after which the instrument
// is back in its loader and the rest of the package is written.
TEST_F(SimFixture, LoaderUpdateGoesOnAfterTheReset) {
  Start(QStringLiteral("efis-r4"));
  const QString package =
      WritePackage(t_.env.appData() + QStringLiteral("loader.efs"), *sim::BuildPreset(QStringLiteral("efis-r4")),
                   {.edit = [](Records& r) {
                      SetVersionRecord(r, 5, 4, 0, 0, 3);
                      PackageRecord companion;
                      companion.sectionId = 24;
                      companion.sectionName = QStringLiteral("New loader");
                      companion.versionNumber = 2;
                      companion.startingBlock = 3000;  // free flash between the sections
                      companion.numberOfBlocks = 2;
                      companion.hexLines = {QByteArray("C1").repeated(kBlockBytes), QByteArray("C1").repeated(kBlockBytes)};
                      PackageRecord loadedWith = companion;
                      loadedWith.sectionId = 45;
                      loadedWith.loadWithSectionId = 24;
                      loadedWith.startingBlock = 3010;
                      loadedWith.hexLines = {QByteArray("D2").repeated(kBlockBytes), QByteArray("D2").repeated(kBlockBytes)};
                      r.push_back(companion);
                      r.push_back(loadedWith);
                    }});
  SelectType(16);
  ExpectConnectPrompt(ProductName(16));
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  Ui().ExpectBox(QStringLiteral("Instrument will be reset"), QStringLiteral("will be reset"), MbAnswer::Ok);
  RunUploadJob(P(), package);
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded) << Ui().Boxes().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Sim().PacketsReceived(4, 0), 1);
  for (const int b : {3010, 3011}) EXPECT_EQ(Sim().ReadFlash(0, 0, b), QByteArray(kBlockBytes, char(0xD2)));
  for (const int b : {3000, 3001}) {
    EXPECT_EQ(Sim().ReadFlash(0, 0, b), QByteArray(kBlockBytes, char(0xC1))) << "the new loader, block " << b;
    EXPECT_EQ(Sim().PacketsReceived('W', 0, b), 1) << "written once, before the reset";
  }
  EXPECT_EQ(Sim().PacketsReceived('W', 0, 8), 2) << "chip 0's datamap before and after the reset";
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Loader);
}

}  // namespace
}  // namespace orvane::test
