// Finishing, the upload plan and programming against the simulated
// instruments, with the chip images marked by hand after a connection: the
// plan's exact text, the loader update's writes and reset, whole sectors and
// their rewrite, loader checks, a lost connection and its resumption from
// another instance, refused plans and plan files that cannot be written.
// After every upload the whole flash is compared with what it must hold.
#include <QDir>
#include <QFile>
#include <functional>

#include "e2e/FlashImage.h"
#include "e2e/PlanFixture.h"
#include "e2e/SimFixture.h"
#include "control/Shell.h"
#include "device/LoaderChecks.h"
#include "link/Connection.h"
#include "link/Crc16.h"
#include "link/LinkState.h"
#include "shell/Catalogue.h"
#include "support/NamedCase.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"

namespace orvane::test {
namespace {

using Mode = sim::Simulator::Mode;

constexpr int kEotKind = 4;

QByteArray Pattern(int seed) {
  QByteArray bytes(kBlockBytes, '\0');
  for (int i = 0; i < kBlockBytes; ++i) bytes[i] = static_cast<char>(seed * 31 + i * 7);
  return bytes;
}

QByteArray Hex(const QByteArray& bytes) { return bytes.toHex().toUpper(); }

class UploadTest : public SimFixture {
 protected:
  // The preset's instrument, connected as the product of its own type.
  void ConnectTo(const char* preset, int type, const std::function<void(sim::InstrumentModel&)>& edit = {}) {
    Start(QString::fromLatin1(preset), {}, edit);
    P().settings.askIfConnected = false;
    SelectType(type);
    ASSERT_TRUE(Connect(P(), {.newConnection = true}));
  }

  Flash ReadFlash(int device = 0) { return test::ReadFlash(Sim(), P(), device); }
  void ExpectFlash(const Flash& expected) { test::ExpectFlash(ReadFlash(), expected); }

  // A block prepared in the chip image and marked.
  void Mark(int chip, int block, const QByteArray& bytes) {
    CachedBlock& entry = P().link.chips[chip].blocks[block];
    std::copy(bytes.begin(), bytes.end(), entry.data.begin());
    entry.loaded = entry.marked = true;
  }

  SectionRecord& Section(int chip, int type) {
    for (SectionRecord& s : P().link.chips[chip].sections)
      if (s.sectionType == type) return s;
    ADD_FAILURE() << "no section " << type << " on chip " << chip;
    return P().link.chips[chip].sections[0];
  }

  // Finishing and programming as a job runs them after the package pass.
  bool Upload(UploadWork work = {}, const TransferJobInputs& in = {}) {
    RunTransferJob(P(), in);
    P().transfer.job.out = {};
    P().transfer.statusLineActive = true;
    if (FinishPlan(P(), work)) ProgramUpload(P(), work);
    return P().transfer.job.out.jobSucceeded;
  }

  QString PlanPath(Program& program) {
    return program.dataFolder + QStringLiteral("UpdateBatch") + QString::number(program.log.InstanceSlot()) +
           QStringLiteral(".txt");
  }
  QByteArray Plan() { return ReadAll(PlanPath(P())); }
  QByteArray State() { return ReadAll(UploadStatePath(P())); }
  int Writes() { return Sim().PacketsReceived('W'); }

  // The servo with block 100 marked with Pattern(1), for a developer: the
  // upload stops at a box once the plan is on disk. Returns the flash the
  // upload must leave, with programmed in that block.
  Flash StartDeveloperUpload(const QByteArray& programmed) {
    ConnectTo("servo", 9);
    P().settings.powerUserDev = true;
    Flash expected = ReadFlash();
    Mark(0, 100, Pattern(1));
    Put(expected, 0, 100, programmed);
    Ui().ExpectBox(QStringLiteral("File ready for upload"), QStringLiteral("has been prepared."), MbAnswer::Ok);
    return expected;
  }

  void ExpectAborted(const QString& fragment) {
    const LinkState& link = P().link;
    Ui().ExpectBox(ProductName(link.qbxDevices[link.targetQbxIndex].productType) + QStringLiteral(": Operation aborted"),
                   fragment, MbAnswer::Ok);
  }
};

// The state file as read back: the six-line form keeps its limit on the
// step count, a file that names its plan takes any count.
TEST_F(UploadTest, StateFileIsReadWithItsPlan) {
  ASSERT_TRUE(StartUp(P()));
  const struct {
    QByteArray text;
    bool pending;
    int steps;
    QString plan;
  } cases[] = {
      {"Uploading=false\r\n", false, 0, {}},
      {"Uploading=true\r\n 12345 \r\n 3 \r\n 30456 \r\n 3 \r\n 30456 \r\n", true, 12345, {}},
      {"Uploading=true\r\n123456\r\n 3 \r\n 30456 \r\n 3 \r\n 30456 \r\n", true, 0, {}},
      {"Uploading=true\r\n 123456 \r\n 3 \r\n 30456 \r\n 3 \r\n 30456 \r\n/data/UpdateBatch4.txt\r\n", true, 123456,
       QStringLiteral("/data/UpdateBatch4.txt")},
  };
  for (const auto& c : cases) {
    WriteAll(UploadStatePath(P()), c.text);
    const std::optional<UploadState> state = ReadUploadState(P());
    ASSERT_EQ(state.has_value(), c.pending) << c.text.toStdString();
    if (!state) continue;
    EXPECT_EQ(state->resumePosition, c.steps) << c.text.toStdString();
    EXPECT_EQ(state->deviceSerial, 30456);
    EXPECT_EQ(state->planPath, c.plan);
  }
  const UploadState written{123456, 3, 30456, 1, 52001, QStringLiteral("/data/UpdateBatch2.txt")};
  ASSERT_TRUE(WriteUploadState(P(), written));
  EXPECT_EQ(ReadAll(UploadStatePath(P())),
            "Uploading=true\r\n 123456 \r\n 3 \r\n 30456 \r\n 1 \r\n 52001 \r\n/data/UpdateBatch2.txt\r\n");
  EXPECT_EQ(ReadUploadState(P())->resumePosition, 123456);
}

// One changed block on the servo's single chip: its datamap (always written
// again) and the block, in block order, then the read-back.
TEST_F(UploadTest, PlanOfASmallUploadIsWrittenExactlyAndProgrammed) {
  ConnectTo("servo", 9);
  Flash expected = ReadFlash();
  const QByteArray datamap = Sim().ReadFlash(0, 0, 4);
  Mark(0, 100, Pattern(1));
  Put(expected, 0, 100, Pattern(1));

  ASSERT_TRUE(Upload());
  EXPECT_EQ(Plan(), " 1 \r\n 4 \r\n" + Hex(datamap) + "\r\n 1 \r\n 100 \r\n" + Hex(Pattern(1)) + "\r\nReadLastBlock\r\n");
  EXPECT_EQ(State(), "Uploading=false\r\n");
  EXPECT_EQ(Writes(), 2);
  EXPECT_EQ(Sim().PacketsReceived('R', 0, 100), 1) << "the block written last is read back";
  const auto progress = Ui().Progress();
  EXPECT_EQ(progress.maximum, 2);
  EXPECT_EQ(progress.lastValue, 2);
  EXPECT_EQ(progress.status.last(), QStringLiteral("Status: Upload Complete."));
  EXPECT_FALSE(P().transfer.jobControl->Programming());
  for (const CachedBlock& b : P().link.chips[0].blocks) EXPECT_FALSE(b.marked);
  ExpectFlash(expected);
}

// A modified section is summed over what the instrument will hold: blocks
// the program never read (a section grown into blank flash, a single changed
// block of a larger section) are read first.
TEST_F(UploadTest, SectionCrcCoversBlocksNeverRead) {
  ConnectTo("servo", 9);
  Flash expected = ReadFlash();
  Mark(0, 193, Pattern(2));
  Put(expected, 0, 193, Pattern(2));
  Section(0, 42).modified = true;
  SectionRecord& calibration = Section(0, 9);
  calibration.blockTotal = 4;  // 196-199; 198 and 199 are blank flash
  calibration.modified = true;

  ASSERT_TRUE(Upload());
  const auto crcOf = [&](int start, int count) { return Crc16(expected[0].mid(start * kBlockBytes, count * kBlockBytes)); };
  PutEntryValue(expected, 0, 4, 42, 4, crcOf(192, 4));
  PutEntryValue(expected, 0, 4, 9, 3, 4);
  PutEntryValue(expected, 0, 4, 9, 4, crcOf(196, 4));
  ExpectFlash(expected);
  EXPECT_EQ(Sim().PacketsReceived('R', 0, 199), 1);
}

// The hardware revision's version is carried into the airspeed entry, and
// the records that only describe an upload never reach a datamap.
TEST_F(UploadTest, LinkedEntryIsSetAndTransientRecordsAreDropped) {
  ConnectTo("efis-r4-noedc", 16);
  Flash expected = ReadFlash();
  Section(0, 18).version = 5;
  for (const int type : {24, 45}) P().link.chips[0].sections.append({type, 1, 300, 2, 0, true, {}, false});
  ASSERT_TRUE(Upload());
  PutEntryValue(expected, 0, 8, 18, 1, 5);
  PutEntryValue(expected, 0, 8, 14, 4, 5);
  ExpectFlash(expected);
}

struct StopCase : NamedCase {
  std::function<void(Program&)> prepare;
  int conflictAnswer;  // 0: no question
  const char* stopText;  // nullptr: the upload goes on
};

class FinishingStopTest : public UploadTest, public ::testing::WithParamInterface<StopCase> {};

// Stops while finishing leave the instrument as it was.
TEST_P(FinishingStopTest, StopsBeforeAnythingIsWritten) {
  const StopCase& c = GetParam();
  ConnectTo("servo", 9);
  Flash expected = ReadFlash();
  c.prepare(P());
  if (c.conflictAnswer)
    Ui().ExpectBox(QStringLiteral("Datamap Error. Continue?"),
                   QStringLiteral("Section 9 (") + P().sectionTypes.Name(9) +
                       QStringLiteral(") conflicts with section 42 (Grown settings) \r\nin blocks 196 through 197\r\n"),
                   c.conflictAnswer);
  if (c.conflictAnswer == MbAnswer::Yes)
    Ui().ExpectBox(QStringLiteral("File ready for upload"), QStringLiteral("has been prepared."), MbAnswer::Ok);
  if (c.stopText) ExpectAborted(QString::fromLatin1(c.stopText));
  EXPECT_EQ(Upload(), c.stopText == nullptr);
  Ui().VerifyAllAnswered();
  if (c.stopText) {
    EXPECT_TRUE(P().transfer.job.out.stoppedBeforeWriting);
    EXPECT_EQ(Writes(), 0);
  } else {
    PutEntryValue(expected, 0, 4, 42, 3, 6);
  }
  ExpectFlash(expected);
}

void Grow42(Program& program) {
  for (SectionRecord& s : program.link.chips[0].sections)
    if (s.sectionType == 42) {
      s.blockTotal = 6;  // into section 9 at 196
      s.name = QStringLiteral("Grown settings");  // as a package's record names it
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, FinishingStopTest,
    ::testing::Values(
        StopCase{"DatamapTooLarge",
                 [](Program& p) { p.link.chips[0].sections.append({50, 1, 220, 1, 0, false, {}, false}); }, 0,
                 "Error! Not enough room for the whole datamap in memory!"},
        StopCase{"ConflictRefused",
                 [](Program& p) {
                   p.settings.powerUserDev = true;
                   Grow42(p);
                 },
                 MbAnswer::No, "User aborted the upload."},
        StopCase{"ConflictAccepted",
                 [](Program& p) {
                   p.settings.powerUserDev = true;
                   Grow42(p);
                 },
                 MbAnswer::Yes, nullptr},
        StopCase{"ConflictNotAskedWithoutDeveloperMode", Grow42, 0, nullptr}),
    CaseName());

struct LoaderCase : NamedCase {
  const char* preset;
  int type;
  int chip;
  bool corrupt;
  int versionAfter;  // 0: the upload stops
};

class LoaderCheckTest : public UploadTest, public ::testing::WithParamInterface<LoaderCase> {};

// A loader section of version 1 must carry a known check value; the current
// generation of PSoC2 and PSoC3 is entered as version 2.
TEST_P(LoaderCheckTest, LoaderIsCheckedBeforeAnythingIsWritten) {
  const LoaderCase& c = GetParam();
  ConnectTo(c.preset, c.type);
  Flash expected = ReadFlash();
  const int type = LoaderSectionType(c.chip);
  Section(c.chip, type).modified = true;
  if (c.corrupt) {
    QByteArray loader = expected[c.chip].left(4 * kBlockBytes);
    loader[5] = static_cast<char>(loader[5] ^ 1);
    for (int b = 0; b < 4; ++b) Mark(c.chip, b, loader.mid(b * kBlockBytes, kBlockBytes));
    ExpectAborted(QStringLiteral("Bad Loader CRC on PSoC%1. (Bad CRC is %2)\r\nPlease write down this error message")
                      .arg(c.chip + 1)
                      .arg(Crc16(loader)));
  }
  EXPECT_EQ(Upload(), c.versionAfter > 0);
  Ui().VerifyAllAnswered();
  if (c.versionAfter == 0) {
    EXPECT_TRUE(P().transfer.job.out.stoppedBeforeWriting);
    EXPECT_EQ(Writes(), 0);
  } else {
    PutEntryValue(expected, c.chip, 4, type, 1, c.versionAfter);
  }
  ExpectFlash(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, LoaderCheckTest,
    ::testing::Values(LoaderCase{"Psoc1Passes", "servo", 9, 0, false, 1},
                      LoaderCase{"Psoc1Corrupt", "servo", 9, 0, true, 0},
                      LoaderCase{"Psoc2CurrentRaisedTo2", "efis-r4-noedc", 16, 1, false, 2},
                      LoaderCase{"Psoc3OlderStays1", "efis-r4-noedc", 16, 2, false, 1},
                      LoaderCase{"Psoc2Corrupt", "efis-r4-noedc", 16, 1, true, 0}),
    CaseName());

// The loader update's writes go first (with the datamaps of the chips they
// touch), then one reset of those chips, highest first, with 16 s to
// restart, then everything else; the notice comes once per run.
TEST_F(UploadTest, LoaderUpdateWritesComeFirstThenOneReset) {
  ConnectTo("efis-r4-noedc", 16);
  Flash expected = ReadFlash();
  UploadWork work;
  work.loadWith = {{1, 10, Hex(Pattern(3))}, {2, 20, Hex(Pattern(4))}};
  work.chipsTouched[1] = work.chipsTouched[2] = true;
  work.lastWhichChip = 3;
  Put(expected, 1, 10, Pattern(3));
  Put(expected, 2, 20, Pattern(4));
  Mark(3, 30, Pattern(5));
  Put(expected, 3, 30, Pattern(5));
  Ui().ExpectBox(QStringLiteral("Instrument will be reset"), QStringLiteral("will be reset one or more times."),
                 MbAnswer::Ok);

  const int64_t before = clock_.MonotonicMs();
  ASSERT_TRUE(Upload(work));
  const QByteArray plan = Plan();
  const QByteArray head = "2\r\n10\r\n" + Hex(Pattern(3)) + "\r\n3\r\n20\r\n" + Hex(Pattern(4)) + "\r\n2\r\n4\r\n" +
                          Hex(Sim().ReadFlash(0, 1, 4)) + "\r\n3\r\n4\r\n" + Hex(Sim().ReadFlash(0, 2, 4)) +
                          "\r\n 3 \r\nEOT\r\n16000\r\n 1 \r\n 8 \r\n";
  EXPECT_TRUE(plan.startsWith(head)) << plan.left(head.size() + 20).toStdString();
  EXPECT_EQ(Sim().PacketsReceived(kEotKind, 2), 1);
  EXPECT_EQ(Sim().PacketsReceived(kEotKind, 1), 1);
  EXPECT_EQ(Sim().PacketsReceived(kEotKind, 0), 0);
  EXPECT_GE(clock_.MonotonicMs() - before, 16000);
  EXPECT_EQ(Sim().PacketsReceived('W', 1, 4), 2) << "the touched chip's datamap before and after the reset";
  EXPECT_EQ(Ui().Progress().maximum, 4 + 4 + 1 + 1 + 1 + 1);  // loader update 4, datamaps 4+1+1+1, block 30
  ExpectFlash(expected);

  Mark(3, 31, Pattern(6));
  Put(expected, 3, 31, Pattern(6));
  ASSERT_TRUE(Upload(work));  // no second notice
  ExpectFlash(expected);
}

// A loader update on chip 0 (blocks staged outside every section) restarts
// the whole instrument: it shows its run screen and comes back into the
// loader, where the upload goes on; the ordinary disconnection still starts
// the firmware.
TEST_F(UploadTest, LoaderUpdateOnChip0ReturnsToTheLoader) {
  ConnectTo("servo", 9);
  Flash expected = ReadFlash();
  UploadWork work;
  work.loadWith = {{0, 230, Hex(Pattern(7))}};  // after the last section (9 at 196-197)
  work.chipsTouched[0] = true;
  Put(expected, 0, 230, Pattern(7));
  Mark(0, 151, Pattern(8));
  Put(expected, 0, 151, Pattern(8));
  Ui().ExpectBox(QStringLiteral("Instrument will be reset"), QStringLiteral("will be reset"), MbAnswer::Ok);

  ASSERT_TRUE(Upload(work));
  EXPECT_EQ(Sim().PacketsReceived(kEotKind, 0), 1);
  EXPECT_EQ(Sim().PacketsReceived('W', 0, 151), 1);
  EXPECT_EQ(SimMode(), Mode::Loader);
  ExpectFlash(expected);
  EXPECT_TRUE(Disconnect(P(), true, false));
  EXPECT_EQ(SimMode(), Mode::Run);
}

// The sectored chip's datamap lies in its first sector, so that sector is
// written whole on every upload; a single changed block makes its sector
// whole as well, its other blocks read from the instrument first.
TEST_F(UploadTest, SectorsAreWrittenWhole) {
  ConnectTo("nx-adahrs-1", 10);
  Flash expected = ReadFlash();
  Mark(1, 130, Pattern(9));
  Put(expected, 1, 130, Pattern(9));

  ASSERT_TRUE(Upload());
  const QByteArray plan = Plan();
  EXPECT_TRUE(plan.contains("ReadLastBlock\r\nStartOfLPCData1\r\n 2 \r\n 0 \r\n"));
  EXPECT_TRUE(plan.contains("\r\nLastBlockOfFirstLPCSector1\r\n 2 \r\n 127 \r\n"));
  EXPECT_EQ(Sim().PacketsReceived('W', 1), 256);
  EXPECT_EQ(Sim().PacketsReceived('R', 1, 129), 1);
  EXPECT_EQ(Sim().PacketsReceived('R', 1, 256), 0);
  ExpectFlash(expected);
}

// The moments a user may stop a job at (the progress window's Cancel or
// close, or the first Ctrl-C), each as the first text of the window it
// comes with. Until programming begins the stop is taken: not one block is
// written and the instrument holds all it held. From then on it is refused
// with "Uploading. Please Wait." and the upload runs to its end.
struct CancelCase : NamedCase {
  const char* moment;
  bool backup;   // a backup first
  bool package;  // a package planned; else block 130 of chip 1 marked by hand
  const char* stop;  // the box that says so ("": none); nullptr: the upload goes on
};

class CancelMomentTest : public UploadTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelMomentTest, NoBlockIsWrittenOnceACancelIsTaken) {
  const CancelCase& c = GetParam();
  ConnectTo("nx-adahrs-1", 10);
  const Flash before = ReadFlash();
  Flash expected = before;
  TransferJobInputs in;
  in.doBackup = c.backup;
  in.bfName = c.backup ? P().dataFolder + QStringLiteral("before.efs") : QString();
  if (c.package) {
    in.newUploadFileName = WritePackage(P().dataFolder + QStringLiteral("update.efs"), *sim::BuildPreset(QStringLiteral("nx-adahrs-1")),
                                        {.edit = [](Records& r) {
                                          KeepOnly(r, {12});
                                          ++FindRecord(r, 12)->values[3];  // newer firmware: no re-upload question
                                        }});
  } else {
    in.checklistUpload = true;
    Mark(1, 130, Pattern(9));
    Put(expected, 1, 130, Pattern(9));
  }
  Ui().CloseProgressWindowAtStatus(QString::fromLatin1(c.moment));
  if (c.stop && *c.stop)
    Ui().ExpectBox(QStringLiteral("NX-ADAHRS-1: Operation canceled"), QString::fromLatin1(c.stop), MbAnswer::Ok);
  else if (!c.stop)
    Ui().ExpectBox(QStringLiteral("Uploading"), QStringLiteral("Uploading. Please Wait."), MbAnswer::Ok);
  RunTransferJob(P(), in);
  ShowProgressWindow(P());
  Ui().VerifyAllAnswered();
  const TransferJobOutputs& out = P().transfer.job.out;
  EXPECT_EQ(out.jobSucceeded, !c.stop);
  EXPECT_EQ(out.stoppedBeforeWriting, !!c.stop);
  EXPECT_FALSE(P().transfer.jobControl->Programming());
  if (c.stop) {
    EXPECT_EQ(Writes(), 0);
    EXPECT_FALSE(ReadUploadState(P())) << "no upload is left unfinished";
    ExpectFlash(before);
    return;
  }
  EXPECT_EQ(Sim().PacketsReceived('W', 1), 256);
  EXPECT_EQ(State(), "Uploading=false\r\n");
  ExpectFlash(expected);
  // The refusal is logged with the port let go while it is shown.
  const QStringList log = QString::fromLatin1(Log()).split(QStringLiteral("\r\n"));
  const auto box = std::find_if(log.begin(), log.end(), [](const QString& line) {
    return line.endsWith(QStringLiteral("SafeMsgBox: \"Uploading. Please Wait.\", Caption: \"Uploading\""));
  });
  ASSERT_NE(box, log.end());
  EXPECT_FALSE(box[-1].contains(QStringLiteral("SafeMsgBox: "))) << "the port was let go: " << box[-1].toStdString();
  EXPECT_TRUE(box[1].endsWith(QStringLiteral("SafeMsgBox Return Value: 1"))) << box[1].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CancelMomentTest,
    ::testing::Values(CancelCase{"WindowOpening", " Upload in progress", false, false, ""},
                      CancelCase{"Backup", "Reading Chip 2/2", true, true, "Backup Canceled"},
                      CancelCase{"Planning", "Preparing update", false, true, "Upload Canceled"},
                      CancelCase{"SectorReads", "Preparing Chip #2 Sector", false, false, "Upload Canceled"},
                      CancelCase{"Programming", "Programming Block #3/", false, false, nullptr}),
    CaseName());

struct RewriteCase : NamedCase {
  bool twoSectoredChips;  // chip 0 erased by sector as well, its first sector failing alike
  int limit;              // NAKs of each first sector's last block (0: every first attempt)
  bool succeeds;
  int firstBlockWrites;  // of each failing first sector
};

class FirstSectorRewriteTest : public UploadTest, public ::testing::WithParamInterface<RewriteCase> {};

// A repetition of the first sector's last block writes the sector again from
// its start, a few times at most per chip; then the upload stops and says
// why, with every packet answered.
TEST_P(FirstSectorRewriteTest, SectorIsRewrittenABoundedNumberOfTimes) {
  const RewriteCase& c = GetParam();
  ConnectTo("nx-adahrs-1", 10, [&](sim::InstrumentModel& m) {
    if (c.twoSectoredChips) m.chips[0].sectors = {{13, 2}};  // 2 x 128 blocks; its datamap in block 4
  });
  const Flash expected = ReadFlash();
  const std::vector<int> failing = c.twoSectoredChips ? std::vector<int>{0, 1} : std::vector<int>{1};
  for (const int chip : failing) {
    sim::FaultRule nak;
    nak.kind = sim::FaultKind::Nak;
    nak.trigger = sim::FaultTrigger::FirstAttempt;
    nak.packetKind = 'W';
    nak.chip = chip;
    nak.block = 127;
    nak.limit = c.limit;
    Sim().AddFault(nak);
  }
  if (!c.succeeds)
    ExpectAborted(QStringLiteral("Error!!! The first sector of chip #2 of the NX-ADAHRS-1 could not be written: the "
                                 "write of its last block had to be repeated each of the 4 times the sector was "
                                 "written.\r\n\r\nThe upload is unfinished. It will be offered to continue at the next "
                                 "connection."));

  EXPECT_EQ(Upload(), c.succeeds);
  Ui().VerifyAllAnswered();
  for (const int chip : failing) EXPECT_EQ(Sim().PacketsReceived('W', chip, 0), c.firstBlockWrites) << "chip " << chip;
  EXPECT_FALSE(P().transfer.job.out.stoppedBeforeWriting);
  EXPECT_EQ(State().startsWith("Uploading=true"), !c.succeeds);
  ExpectFlash(expected);
}

INSTANTIATE_TEST_SUITE_P(Rewrites, FirstSectorRewriteTest,
                         ::testing::Values(RewriteCase{"OnceAfterOneRetry", false, 1, true, 2},
                                           RewriteCase{"CountedPerChip", true, 2, true, 3},
                                           RewriteCase{"CappedWhenItKeepsFailing", false, 0, false, 4}),
                         CaseName());

// Verify finds a block of the first sector wrong and writes the sector again
// from its start; the write of its last block needs a repetition there, so the
// sector is written once more, as programming does: the sector's first block
// is written three times in all, and the flash holds the plan.
TEST_F(UploadTest, VerifyRewritesAFirstSectorAsProgrammingDoes) {
  ConnectTo("nx-adahrs-1", 10);
  const Flash expected = ReadFlash();
  sim::FaultRule bad;
  bad.kind = sim::FaultKind::BadWrite;
  bad.packetKind = 'W';
  bad.chip = 1;
  bad.block = 5;
  bad.limit = 1;
  Sim().AddFault(bad);
  sim::FaultRule nak;
  nak.kind = sim::FaultKind::Nak;
  nak.trigger = sim::FaultTrigger::FirstAttempt;
  nak.packetKind = 'W';
  nak.chip = 1;
  nak.block = 127;
  nak.from = 2;  // the rewrite's, not programming's
  nak.limit = 1;
  Sim().AddFault(nak);
  EXPECT_TRUE(Upload({}, {.verifyAfterWrite = true}));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(Sim().PacketsReceived('W', 1, 0), 3);
  EXPECT_EQ(P().transfer.job.out.blocksRewritten, 2 * 128);  // the 8 KiB sector twice
  ExpectFlash(expected);
}

class InterruptedUploadTest : public UploadTest {
 protected:
  // Power fails while block 100 is written; what the finished upload must
  // leave in flash is returned.
  Flash Interrupt() {
    ConnectTo("servo", 9);
    Flash expected = ReadFlash();
    for (int b = 98; b <= 102; ++b) {
      Mark(0, b, Pattern(b));
      Put(expected, 0, b, Pattern(b));
    }
    sim::FaultRule loss;
    loss.kind = sim::FaultKind::PowerLoss;
    loss.packetKind = 'W';
    loss.block = 100;
    loss.limit = 1;
    Sim().AddFault(loss);
    ExpectAborted(QStringLiteral("Error!!! Connection with Servo has been lost."));
    EXPECT_FALSE(Upload());
    Ui().VerifyAllAnswered();
    return expected;
  }

  // A second running copy of the program (so another instance slot) that
  // finds the interrupted upload on the same port and continues it.
  // expectAfter queues the prompts that follow the question.
  bool Resume(Program& second, const std::function<void()>& expectAfter = {}) {
    EXPECT_TRUE(StartUp(second));
    second.port = port_.get();
    second.settings.commPortNumber = kSimPort;
    second.settings.askIfConnected = false;
    SelectProduct(second, IndexOfProductType(second, 9));
    Ui().ExpectBox(QStringLiteral("Continue last upload?"), QStringLiteral("Upload failed while writing to"),
                   MbAnswer::Yes);
    if (expectAfter) expectAfter();
    const IncompleteUploadAnswer answer = CheckIncompleteUpload(second, true);
    EXPECT_TRUE(answer.resume);
    EXPECT_TRUE(Connect(second, {.newConnection = true, .skipUploadCheck = true}));
    TransferJobInputs in;
    in.resumeUpload = true;
    in.resumeCount = answer.state.resumePosition;
    RunTransferJob(second, in);
    ShowProgressWindow(second);
    return second.transfer.job.out.jobSucceeded;
  }
};

TEST_F(InterruptedUploadTest, LostConnectionLeavesTheUploadToResumeFromAnotherInstance) {
  const Flash expected = Interrupt();
  EXPECT_FALSE(P().transfer.job.out.stoppedBeforeWriting);
  EXPECT_FALSE(P().transfer.jobControl->Programming());
  EXPECT_EQ(State(), "Uploading=true\r\n 6 \r\n 9 \r\n 3101 \r\n 9 \r\n 3101 \r\n" + PlanPath(P()).toLatin1() + "\r\n");
  EXPECT_NE(ReadFlash(), expected);

  Program second(t_.ui, t_.system, clock_);
  ASSERT_TRUE(Resume(second));
  EXPECT_NE(second.log.InstanceSlot(), P().log.InstanceSlot());
  EXPECT_FALSE(QFile::exists(PlanPath(second))) << "the recorded plan is programmed, not this instance's";
  EXPECT_EQ(State(), "Uploading=false\r\n");
  ExpectFlash(expected);
}

// A data folder named in another script: the state file names the plan in
// it, and the next copy of the program finds that plan and continues.
TEST_F(InterruptedUploadTest, UploadInAFolderNamedInAnyScriptIsContinued) {
  const QString folder = t_.env.appData() + QStringLiteral("\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/");
  QDir().mkpath(folder);
  qputenv("APPDATA", folder.toUtf8());
  const Flash expected = Interrupt();
  ASSERT_TRUE(P().dataFolder.startsWith(folder));
  EXPECT_TRUE(State().endsWith("\r\n" + PlanPath(P()).toUtf8() + "\r\n"));

  Program second(t_.ui, t_.system, clock_);
  ASSERT_TRUE(Resume(second));
  EXPECT_EQ(State(), "Uploading=false\r\n");
  ExpectFlash(expected);
}

struct RefusedCase : NamedCase {
  std::function<void(QByteArray&)> spoil;  // nothing: the plan is deleted
  const char* reason;
};

class RefusedPlanTest : public InterruptedUploadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPlanTest, PlanThatDoesNotFitIsNotProgrammed) {
  const RefusedCase& c = GetParam();
  Interrupt();
  const Flash interrupted = ReadFlash();
  const QString plan = PlanPath(P());
  if (c.spoil) {
    QByteArray text = ReadAll(plan);
    c.spoil(text);
    WriteAll(plan, text);
  } else {
    QFile::remove(plan);
  }
  const int writes = Writes();
  Program second(t_.ui, t_.system, clock_);
  EXPECT_FALSE(Resume(second, [&] {
    ExpectAborted(QStringLiteral("Cannot continue the last upload: its plan \"") + plan + QStringLiteral("\" ") +
                  QString::fromLatin1(c.reason));
  }));
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(second.transfer.job.out.stoppedBeforeWriting);
  EXPECT_EQ(Writes(), writes);
  EXPECT_TRUE(State().startsWith("Uploading=true\r\n"));
  ExpectFlash(interrupted);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, RefusedPlanTest,
    ::testing::Values(RefusedCase{"Missing", {}, "cannot be read"},
                      RefusedCase{"CutShort", [](QByteArray& t) { t.chop(40); }, "has no 128 hex digits"},
                      RefusedCase{"OneWriteLess",
                                  [](QByteArray& t) { t.remove(t.indexOf(" 1 \r\n 98 \r\n"), 11 + 130); },
                                  "holds 5 writes instead of the 6 recorded"},
                      RefusedCase{"ForeignChip", [](QByteArray& t) { t.replace(" 1 \r\n 99 \r\n", " 5 \r\n 99 \r\n"); },
                                  "names chip 5"}),
    CaseName());

// The plan and the state file are on disk before the first block; when
// either cannot be written nothing is sent and no upload is left pending.
class BlockedFileTest : public UploadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BlockedFileTest, FileThatCannotBeWrittenStopsBeforeAnythingIsSent) {
  const bool planBlocked = GetParam();
  ConnectTo("servo", 9);
  const Flash before = ReadFlash();
  // A folder in the file's place: it can neither be replaced nor written.
  const QString blocked = planBlocked ? PlanPath(P()) : UploadStatePath(P());
  ASSERT_TRUE(QDir().mkpath(blocked));
  Mark(0, 100, Pattern(1));
  ExpectAborted(planBlocked ? QStringLiteral("Error writing upload plan ") + blocked
                            : QStringLiteral("Error writing upload state file ") + blocked);
  EXPECT_FALSE(Upload());
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(P().transfer.job.out.stoppedBeforeWriting);
  EXPECT_EQ(Writes(), 0);
  EXPECT_FALSE(ReadUploadState(P()));
  ExpectFlash(before);
}

INSTANTIATE_TEST_SUITE_P(Files, BlockedFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Plan" : "StateFile");
                         });

// In developer mode the plan may be edited while the box is open: what it
// then holds is programmed, once it has been checked again.
TEST_F(UploadTest, DeveloperEditsThePlanBeforeItIsProgrammed) {
  const Flash expected = StartDeveloperUpload(Pattern(2));
  Ui().ExpectBox(QStringLiteral("Buggy firmware detected"), QStringLiteral("Please investigate"), MbAnswer::Ok);
  Ui().WhileBoxShown([this] {
    QByteArray plan = Plan();
    if (!plan.contains(Hex(Pattern(1)))) return;
    plan.replace(Hex(Pattern(1)), Hex(Pattern(2)));
    plan.replace("ReadLastBlock", "MSGBOX\r\nReadLastBlock");
    WriteAll(PlanPath(P()), plan);
  });
  ASSERT_TRUE(Upload());
  Ui().VerifyAllAnswered();
  ExpectFlash(expected);
}

// The state file that cannot be set back after the last block turns the
// upload into a failure: the next connection would ask to repeat it.
TEST_F(UploadTest, StateFileThatCannotBeClearedIsNoSuccess) {
  const Flash expected = StartDeveloperUpload(Pattern(1));
  const QString state = UploadStatePath(P());
  ExpectAborted(QStringLiteral("Every block was written, but the upload state file ") + state);
  Ui().WhileBoxShown([&] {
    if (QFile::remove(state)) QDir().mkpath(state);
  });
  EXPECT_FALSE(Upload());
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(P().transfer.job.out.jobSucceeded);
  EXPECT_FALSE(P().transfer.jobControl->Programming());
  ExpectFlash(expected);
}

}  // namespace
}  // namespace orvane::test
