// "Retrieve Logged Data" against the simulated engine monitors: every area is
// compared cell by cell with rows worked out here from the simulator's flash;
// the questions, the clearing write as the instrument's flash shows it, the
// failure messages, and a cable pulled in the middle of a download.
#include <QDate>
#include <QDir>
#include <QFile>
#include <bit>
#include <cmath>

#include "datalog/LogDownload.h"
#include "e2e/SimFixture.h"
#include "control/Shell.h"
#include "link/Connection.h"
#include "operations/Actions.h"
#include "shell/Catalogue.h"
#include "support/NamedCase.h"

namespace orvane::test {
namespace {

constexpr int kEmsType = 3;

// Where the presets put their logs (chip 0).
constexpr int kV4Header = 6144, kV4Primary = 6160, kV4PrimaryBlocks = 512, kV4MinMax = 6672, kV4MinMaxBlocks = 64,
              kV4Snapshot = 6736, kV4SnapshotBlocks = 32;
constexpr int kV3Ring = 6208, kV3RingBlocks = 256;
constexpr int kRecordBytes = 16;

// The fields the simulator's instruments log: type, offset, size, mask, scale.
struct DemoField {
  int type, offset, size;
  uint32_t mask;
  int scale;
  int bits;  // a bit field of this many labels; 0 for a value
};
const DemoField kEngine[] = {{0, 1, 2, 0xFFFF, 0, 0}, {0, 3, 2, 0x0FFF, 4, 0}, {0, 5, 2, 0xFFFF, 4, 0},
                             {0, 7, 2, 0xFFFF, 0, 0}, {0, 9, 2, 0xFFFF, 4, 0}, {0, 11, 1, 0x00FF, 3, 0},
                             {0, 12, 4, 0xFFFFFFFF, 0, 0}};

QString Value(const QByteArray& record, const DemoField& f, int bit) {
  uint64_t raw = 0;
  for (int i = 0; i < f.size; ++i) raw = raw << 8 | uint8_t(record[f.offset + i]);
  if (f.bits) return QString::number((raw >> bit) & 1);
  double u = double(raw & f.mask);
  const int width = std::popcount(f.mask);
  if (width > 2 && u > std::ldexp(1.0, width - 1)) u -= std::ldexp(1.0, width);
  return QString::number(std::ldexp(u, -f.scale), 'g', 15);
}

// The data rows of an area as the file must hold them, worked out from the
// flash: from the oldest record (the first behind a free slot) to the first
// free slot, one row per cycle of increasing types.
QStringList ExpectedRows(sim::Simulator& sim, int start, int blocks, bool formatThree, int chip = 0) {
  QByteArray area;
  for (int b = 0; b < blocks; ++b) area += sim.ReadFlash(0, chip, start + b);
  const int slotCount = int(area.size()) / kRecordBytes;
  const auto record = [&](int slot) { return area.mid(qsizetype(slot % slotCount) * kRecordBytes, kRecordBytes); };
  int oldest = 0;
  for (int s = 1; s < slotCount; ++s)
    if (uint8_t(record(s - 1)[0]) == 0xFF && uint8_t(record(s)[0]) != 0xFF) oldest = s;
  QVector<DemoField> fields(std::begin(kEngine), std::end(kEngine));
  fields << (formatThree ? DemoField{1, 1, 2, 0, 0, 5} : DemoField{1, 1, 2, 0xFFFF, 0, 0})
         << DemoField{1, 3, 1, 0xFF, 0, 0};
  QStringList held;
  for (const DemoField& f : fields)
    for (int k = 0; k < std::max(f.bits, 1); ++k) held << QStringLiteral("\"\"");
  QStringList rows;
  QString raw[2];
  for (int i = 0; i < slotCount; ++i) {
    const QByteArray r = record(oldest + i);
    if (uint8_t(r[0]) == 0xFF) break;
    const int type = r[0] & 0x3F;
    int column = 0;
    for (const DemoField& f : fields)
      for (int k = 0; k < std::max(f.bits, 1); ++k, ++column)
        if (f.type == type) held[column] = Value(r, f, k);
    raw[type] = QStringLiteral("\"0x") + QString::fromLatin1(r.toHex().toUpper()) + QLatin1Char('"');
    const QByteArray next = i + 1 < slotCount ? record(oldest + i + 1) : QByteArray(1, '\xFF');
    if (uint8_t(next[0]) != 0xFF && type < (next[0] & 0x3F)) continue;
    rows << QString::number(i + 1) + QLatin1Char(',') + held.join(QLatin1Char(',')) + QLatin1Char(',') + raw[0] +
                QLatin1Char(',') + raw[1];
    raw[0].clear();
    raw[1].clear();
  }
  return rows;
}

QStringList DataRows(const QString& path) {
  QStringList lines = QString::fromLatin1(ReadAll(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  return lines.mid(7);
}

// Row by row, so that a failure names the first row that differs.
void ExpectRows(const QStringList& actual, const QStringList& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i)
    if (actual[i] != expected[i]) {
      ADD_FAILURE() << "row " << i + 1 << ":\n  " << actual[i].toStdString() << "\nexpected\n  " << expected[i].toStdString();
      return;
    }
}

class DatalogTest : public SimFixture {
 protected:
  QString Csv() { return t_.env.appData() + QStringLiteral("log.csv"); }
  QString Variant(const char* suffix) { return t_.env.appData() + QStringLiteral("log") + QLatin1String(suffix) + ".csv"; }

  // The connection and the save dialog with the default name.
  void ExpectStart(int serial) {
    SelectType(kEmsType);
    ExpectConnectPrompt(ProductName(kEmsType));
    Ui().Expect({PromptKind::SaveFile, {},
                 QStringLiteral("EMS-R4_sn") + QString::number(serial) + QLatin1Char('_') +
                     QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_datalog.csv"),
                 Csv()});
  }
  void ExpectAreaQuestions(int minMax, int snapshot) {
    Ui().ExpectBox(QStringLiteral("Download min/max log?"), Variant("_min_max"), minMax);
    Ui().ExpectBox(QStringLiteral("Download snapshot log?"), Variant("_snapshot"), snapshot);
  }
  // The log the instrument holds: the primary area.
  QByteArray PrimaryLog() {
    QByteArray area;
    for (int b = 0; b < kV4PrimaryBlocks; ++b) area += Sim().ReadFlash(0, 0, kV4Primary + b);
    return area;
  }
};

TEST_F(DatalogTest, FormatFourAreasAreWrittenCellByCellAndThePrimaryLogCleared) {
  Start(QStringLiteral("ems-r4"));
  const QStringList primary = ExpectedRows(Sim(), kV4Primary, kV4PrimaryBlocks, false);
  const QStringList minMax = ExpectedRows(Sim(), kV4MinMax, kV4MinMaxBlocks, false);
  ASSERT_GT(primary.size(), 100);
  ASSERT_GT(minMax.size(), 100);
  const QByteArray minMaxBefore = Sim().ReadFlash(0, 0, kV4MinMax);
  ExpectStart(30456);
  ExpectAreaQuestions(MbAnswer::Yes, MbAnswer::Yes);
  Ui().ExpectBox(QStringLiteral("Clear instrument data?"), Variant("_snapshot"), MbAnswer::Yes);
  Ui().ExpectBox(QStringLiteral("Instrument log cleared "), QStringLiteral("Instrument log cleared"), MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Datalog(s) downloaded successfully."), {}, MbAnswer::Ok);

  QStringList written;
  EXPECT_TRUE(RunInstrumentAction(P(), Action::RetrieveLoggedData, [&] { return RetrieveLoggedData(P(), {}, &written); }));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(written, (QStringList{Csv(), Variant("_min_max"), Variant("_snapshot")}));
  EXPECT_EQ(Ui().FilesWritten(), written) << "the window's closing line names the same files";
  EXPECT_EQ(Ui().Plots(), QStringList{Csv()}) << "the primary log's plot is shown";
  ExpectRows(DataRows(Csv()), primary);
  ExpectRows(DataRows(Variant("_min_max")), minMax);
  // An empty ring: no record type seen, so no value columns; the free slot
  // that ends it makes the one row.
  EXPECT_EQ(DataRows(Variant("_snapshot")), QStringList{QStringLiteral("1")});
  // The instrument empties its primary log when it starts after the clearing write.
  for (int b = 0; b < kV4PrimaryBlocks; b += 37)
    EXPECT_EQ(Sim().ReadFlash(0, 0, kV4Primary + b), QByteArray(64, '\xFF')) << "block " << b;
  EXPECT_EQ(Sim().ReadFlash(0, 0, kV4MinMax), minMaxBefore) << "only the primary log is cleared";
  const ScriptedUi::ProgressRecord progress = Ui().Progress();
  EXPECT_EQ(progress.opened, 1);
  EXPECT_FALSE(progress.open);
  EXPECT_TRUE(progress.captions.first().startsWith(QStringLiteral(" Data log download from EMS-R4 S/N 30456")));
}

TEST_F(DatalogTest, FormatThreeWrappedRingHasNoOtherAreasAndNoClearing) {
  Start(QStringLiteral("ems-r4-log3"));
  const QStringList rows = ExpectedRows(Sim(), kV3Ring, kV3RingBlocks, true);
  ASSERT_GT(rows.size(), 100);
  ExpectStart(30457);
  Ui().ExpectBox(QStringLiteral("Datalog(s) downloaded successfully."), {}, MbAnswer::Ok);
  EXPECT_TRUE(RetrieveLoggedData(P()));
  Ui().VerifyAllAnswered();
  ExpectRows(DataRows(Csv()), rows);
  EXPECT_TRUE(QString::fromLatin1(ReadAll(Csv())).contains(QStringLiteral("\"Bit Label\",\"(N/A)\"")));
  EXPECT_FALSE(QFileInfo::exists(Variant("_min_max")));
}

// The longest log the presets hold: a wrapped primary area that fills a
// chip of its own but for its datamap block, the header and the other two
// areas, read whole and written from its oldest record.
TEST_F(DatalogTest, LongWrappedLogIsReadWholeFromItsOldestRecord) {
  Start(QStringLiteral("ems-r4-longlog"));
  constexpr int kLogChip = 2, kLongPrimary = 1 + 16;
  constexpr int kLongBlocks = 65536 - kLongPrimary - kV4MinMaxBlocks - kV4SnapshotBlocks;
  const QStringList rows = ExpectedRows(Sim(), kLongPrimary, kLongBlocks, false, kLogChip);
  ASSERT_GT(rows.size(), 200000);
  ExpectStart(30458);
  ExpectAreaQuestions(MbAnswer::No, MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Clear instrument data?"), Csv(), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Datalog(s) downloaded successfully."), {}, MbAnswer::Ok);
  EXPECT_TRUE(RetrieveLoggedData(P()));
  Ui().VerifyAllAnswered();
  ExpectRows(DataRows(Csv()), rows);
  EXPECT_EQ(Ui().Progress().maximum, kLongBlocks);
}

// Declined questions: no min/max or snapshot file, the log stays on the
// instrument; a file that exists is kept when the user says no. Enter says
// no to both: their Yes would destroy data.
TEST_F(DatalogTest, DeclinedQuestionsLeaveFilesAndInstrumentAlone) {
  Start(QStringLiteral("ems-r4"));
  const QByteArray before = PrimaryLog();
  ExpectStart(30456);
  ExpectAreaQuestions(MbAnswer::No, MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Clear instrument data?"), QStringLiteral("Log file(s) created: \r\n\r\n") + Csv(),
                 Prompt::kEnter);
  Ui().ExpectBox(QStringLiteral("Datalog(s) downloaded successfully."), {}, MbAnswer::Ok);
  EXPECT_TRUE(RetrieveLoggedData(P()));
  EXPECT_EQ(PrimaryLog(), before);
  EXPECT_FALSE(QFileInfo::exists(Variant("_min_max")));
  EXPECT_FALSE(QFileInfo::exists(Variant("_snapshot")));

  const QByteArray first = ReadAll(Csv());
  ExpectStart(30456);
  Ui().ExpectBox(QStringLiteral("File exists. Overwrite?"), Csv(), Prompt::kEnter);
  Ui().ExpectBox(QStringLiteral("Operation Canceled"), QStringLiteral("Operation Canceled"), MbAnswer::Ok);
  EXPECT_FALSE(RetrieveLoggedData(P()));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(ReadAll(Csv()), first);
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
}

TEST_F(DatalogTest, RefusedClearingWriteIsNotReportedAsDone) {
  Start(QStringLiteral("ems-r4"));
  const QByteArray before = PrimaryLog();
  Sim().AddFault({.kind = sim::FaultKind::Nak, .packetKind = 'W'});
  ExpectStart(30456);
  ExpectAreaQuestions(MbAnswer::No, MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Clear instrument data?"), Csv(), MbAnswer::Yes);
  Ui().ExpectBox(QStringLiteral("Instrument log not cleared"), QStringLiteral("the log is still on the instrument"),
                 MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Datalog(s) downloaded successfully."), {}, MbAnswer::Ok);
  EXPECT_TRUE(RetrieveLoggedData(P()));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(PrimaryLog(), before);
}

// The cable is pulled while the primary log comes in: the user is told, and
// no file appears under the chosen name.
TEST_F(DatalogTest, ConnectionLostMidDownloadLeavesNoFile) {
  Start(QStringLiteral("ems-r4"));
  ExpectStart(30456);
  ExpectAreaQuestions(MbAnswer::No, MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Connection lost"), QStringLiteral("Connection with device has been lost!"), MbAnswer::Ok);
  // Reads of the header and the first primary blocks go through, then nothing answers.
  Sim().AddFault({.kind = sim::FaultKind::SilentChip, .from = 40, .packetKind = 'R'});
  EXPECT_FALSE(RetrieveLoggedData(P()));
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(QFileInfo::exists(Csv()));
  EXPECT_TRUE(Ui().Plots().isEmpty());
  EXPECT_TRUE(QDir(t_.env.appData()).entryList({QStringLiteral("log*")}, QDir::Files).isEmpty());
  EXPECT_FALSE(Ui().Progress().open);
}

// Closing the progress window stops the download; nothing is written.
TEST_F(DatalogTest, ClosingTheProgressWindowCancelsWithoutAFile) {
  Start(QStringLiteral("ems-r4"));
  ExpectStart(30456);
  ExpectAreaQuestions(MbAnswer::No, MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("EMS-R4: Operation canceled"), QStringLiteral("no file was written for \"Log\""),
                 MbAnswer::Ok);
  Ui().CloseProgressWindowAt(20);
  EXPECT_FALSE(RetrieveLoggedData(P()));
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(QFileInfo::exists(Csv()));
}

// A header whose primary area the chip cannot hold, or that cannot hold one
// record, is refused before anything of it is read or written.
struct BadAreaCase : NamedCase {
  int start, blocks;
  const char* why;
};

class BadAreaTest : public DatalogTest, public ::testing::WithParamInterface<BadAreaCase> {};

TEST_P(BadAreaTest, AreaIsRefusedAsInvalid) {
  const BadAreaCase& c = GetParam();
  Start(QStringLiteral("ems-r4"), {}, [&](sim::InstrumentModel& m) {
    // The primary log's entry is the first of the header's area table.
    const int at = kV4Header * 64 + 2 + 4;
    m.flash[0][at] = char(c.start >> 8);
    m.flash[0][at + 1] = char(c.start);
    m.flash[0][at + 2] = char(c.blocks >> 8);
    m.flash[0][at + 3] = char(c.blocks);
  });
  ExpectStart(30456);
  ExpectAreaQuestions(MbAnswer::No, MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Invalid Log"), QLatin1String(c.why), MbAnswer::Ok);
  EXPECT_FALSE(RetrieveLoggedData(P()));
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(QFileInfo::exists(Csv()));
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, BadAreaTest,
    ::testing::Values(BadAreaCase{"BeyondTheChip", kV4Primary, 0xFFFF, "lie at blocks 6160 to 71694 of a chip of 65536"},
                      BadAreaCase{"LastBlockBeyondTheChip", 65535, 2, "lie at blocks 65535 to 65536"},
                      BadAreaCase{"Empty", kV4Primary, 0, "smaller than one record"}),
    CaseName());

TEST_F(DatalogTest, InstrumentWithoutALogIsToldToUpgrade) {
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  ExpectConnectPrompt(ProductName(16));
  Ui().ExpectBox(QStringLiteral("Please upgrade firmware"),
                 QStringLiteral("The firmware on this device needs to be upgraded to support data logging."), MbAnswer::Ok);
  EXPECT_FALSE(RetrieveLoggedData(P()));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
}

// Log sections as a datamap may list them, and what the action makes of them.
struct SectionCase : NamedCase {
  QVector<QPair<int, int>> sections;  // chip, format version of each type-43 section
  const char* title;                  // the box shown; empty: found
};

class LogSectionTest : public SimFixture, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(LogSectionTest, OneSupportedSectionIsFound) {
  const SectionCase& c = GetParam();
  ASSERT_TRUE(StartUp(P()));
  P().link.chipCount = 2;
  for (const auto& [chip, version] : c.sections)
  {
    SectionRecord s;
    s.sectionType = 43;
    s.version = version;
    s.startBlock = 100 + chip;
    s.blockTotal = 16;
    P().link.chips[chip].sections << s;
  }
  if (*c.title) Ui().ExpectBox(QString::fromLatin1(c.title), {}, MbAnswer::Ok);
  LogDownload log;
  EXPECT_EQ(FindLogSection(P(), log) && LogFormatSupported(P(), log.layout.formatVersion), !*c.title);
  Ui().VerifyAllAnswered();
  if (!*c.title) {
    EXPECT_EQ(log.chip, c.sections.first().first);
    EXPECT_EQ(log.layout.sectionStart, 100 + log.chip);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sections, LogSectionTest,
    ::testing::Values(SectionCase{"None", {}, "Please upgrade firmware"}, SectionCase{"OneOnChip1", {{1, 4}}, ""},
                      SectionCase{"Two", {{0, 4}, {1, 4}}, "Two datalog areas!"},
                      SectionCase{"Version100", {{0, 100}}, ""},
                      SectionCase{"Version101", {{0, 101}}, "Unrecognized DataLog Format"},
                      SectionCase{"Negative", {{0, -1}}, "Unrecognized DataLog Format"}),
    CaseName());

}  // namespace
}  // namespace orvane::test
