// Checklists between the editor's tables, checklist files and the simulated
// instruments: a send and a get in each format that give back the same file,
// the read-only lock, an area converted while a settings package goes in,
// and what the user is told when the area is missing, doubled, erased or too
// small, or the cable is pulled while it is read.
#include "config/ChecklistEditor.h"
#include "config/ChecklistFile.h"
#include "config/ChecklistImage.h"
#include "e2e/PlanFixture.h"
#include "link/HexText.h"
#include "sim/Contents.h"
#include "sim/Packages.h"
#include "sim/Presets.h"
#include "support/NamedCase.h"
#include "support/TestPackages.h"
#include "transfer/TransferJob.h"

namespace orvane::test {
namespace {

constexpr int kEfisType = 16;
constexpr int kAreaStart = 2128;
constexpr int kAreaBlocks = 64;

const QString kChange = QStringLiteral("Change instrument checklists?");
const QString kReplace = QStringLiteral("Change these checklists?");

// Tables in the form the instrument gives them back: capitals, characters of
// both sets, every line ended.
ChecklistTables Sample() {
  ChecklistTables t;
  for (int m = 0; m < kChecklistMenus; ++m) {
    t.menuNames[m] = QStringLiteral("MENU%1").arg(m);
    for (int p = 0; p < kChecklistPages; ++p) {
      t.pageNames[m][p] = QStringLiteral("M%1P%2").arg(m).arg(p);
      t.pageTexts[m][p] = QStringLiteral("FLAPS - %1:%2\r\nTRIM/SET\r\n").arg(m).arg(p);
    }
  }
  return t;
}

// The datamap entry of one type on chip 0 given another type.
void Retype(sim::InstrumentModel& m, int from, int to) {
  for (const sim::DatamapEntry& e : sim::ReadDatamap(m.chips[0], m.flash[0])) {
    if (e.type != from) continue;
    m.flash[0][e.offset] = char(to >> 8);
    m.flash[0][e.offset + 1] = char(to & 0xFF);
    return;
  }
}

class ChecklistTest : public SimFixture {
 protected:
  void Begin(const QString& preset, int type, const std::function<void(sim::InstrumentModel&)>& edit = {}) {
    Start(preset, {}, edit);
    SelectType(type);
    name_ = ProductName(type);
  }
  QString File(const char* name) { return t_.env.appData() + QLatin1String(name); }
  QByteArray AreaFlash() {
    QByteArray area;
    for (int b = 0; b < kAreaBlocks; ++b) area += Sim().ReadFlash(0, 0, kAreaStart + b);
    return area;
  }
  void ExpectConnect() { ExpectConnectPrompt(name_); }
  QString name_;
  ChecklistTables editor_;  // the editor's tables
};

struct RoundTripCase : NamedCase {
  const char* preset;
  int fileVersion;  // of the file the user loads
  int tablesFormat;
  bool asked;       // menu tables for a five-list area
};

class ChecklistRoundTripTest : public ChecklistTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Send the loaded file, get it back: the saved file is the loaded one, and
// the instrument's flash holds the image of the area's format.
TEST_P(ChecklistRoundTripTest, SendThenGetGivesTheSameFile) {
  const RoundTripCase& c = GetParam();
  Begin(QString::fromLatin1(c.preset), kEfisType);
  ChecklistTables sample = Sample();
  QByteArray loaded = ChecklistFileContent(sample);
  if (c.fileVersion == 1) {
    loaded = "5\r\n";
    for (int p = 0; p < kChecklistPages; ++p)
      loaded += sample.pageNames[0][p].toLatin1() + "\r\n2\r\n" + sample.pageTexts[0][p].toLatin1();
  }
  WriteAll(File("in.ckl"), loaded);
  editor_.format = int16_t(c.tablesFormat);
  ASSERT_TRUE(LoadChecklistFile(P(), editor_, File("in.ckl")));
  ASSERT_TRUE(SaveChecklistFile(P(), editor_, File("expected.ckl")));
  const ChecklistTables sent = editor_;

  Ui().ExpectBox(kChange, QStringLiteral("on your instrument to these checklists?"), MbAnswer::Yes);
  ExpectConnect();
  if (c.asked) Ui().ExpectBox(QStringLiteral("Continue with checklist upload?"), QStringLiteral("only supports 5"), MbAnswer::Yes);
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload successful"), MbAnswer::Ok);
  ASSERT_TRUE(SendChecklistsClicked(P(), editor_));
  Ui().VerifyAllAnswered();
  ChecklistTables built = sent;
  const QByteArray image = HexToBytes(BuildChecklistImage(built, editor_.format));
  EXPECT_EQ(AreaFlash().left(image.size()), image);
  EXPECT_EQ(AreaFlash().mid(image.size(), 64), QByteArray(64, '\x30'));

  editor_ = {};
  editor_.format = int16_t(c.tablesFormat);
  ASSERT_TRUE(LoadChecklistFile(P(), editor_, File("in.ckl")));  // the other menus stay the editor's in the five-list format
  Ui().ExpectBox(kReplace, QStringLiteral("with the checklists on your instrument?"), MbAnswer::Yes);
  ExpectConnect();
  Ui().ExpectBox(kReplace, QStringLiteral("Checklists retrieved successfully"), MbAnswer::Ok);
  ASSERT_TRUE(GetChecklistsClicked(P(), editor_));
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(SaveChecklistFile(P(), editor_, File("got.ckl")));
  EXPECT_EQ(ReadAll(File("got.ckl")), ReadAll(File("expected.ckl")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChecklistRoundTripTest,
                         ::testing::Values(RoundTripCase{"MenuArea", "efis-r4", 2, 1, false},
                                           RoundTripCase{"FiveListAreaFromVersionOneFile", "efis-r4-oldedc", 1, 0, false},
                                           RoundTripCase{"FiveListAreaFromMenuTables", "efis-r4-oldedc", 2, 1, true}),
                         CaseName());

// A page whose long last line wraps into a 15th line: the line the
// instrument will leave out is named before anything is written; Enter
// keeps the instrument as it was, Yes sends and the closing box says how
// many lines the page kept.
TEST_F(ChecklistTest, LinesBeyondTheFourteenthAreNamedBeforeSending) {
  Begin(QStringLiteral("efis-r4"), kEfisType);
  ChecklistTables sample = Sample();
  QString page;
  for (int line = 1; line <= 13; ++line) page += QStringLiteral("LINE %1\r\n").arg(line);
  page += QString(30, QLatin1Char('A')) + QLatin1Char(' ') + QString(19, QLatin1Char('B'));
  sample.pageTexts[0][0] = page;
  sample.format = 1;
  const QByteArray before = AreaFlash();
  const QString question = QStringLiteral("The instrument shows 14 lines on a page. It will leave out:\r\n\r\nMENU0 / M0P0, "
                                          "line 15: BBBBBBBBBBBBBBBBBBB\r\n\r\nSend the checklists anyway?");
  editor_ = sample;
  Ui().ExpectBox(kChange, QStringLiteral("on your instrument to these checklists?"), MbAnswer::Yes);
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Lines left out"), question, Prompt::kEnter);
  EXPECT_FALSE(SendChecklistsClicked(P(), editor_));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(AreaFlash(), before);
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);

  editor_ = sample;
  Ui().ExpectBox(kChange, QStringLiteral("on your instrument to these checklists?"), MbAnswer::Yes);
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Lines left out"), question, MbAnswer::Yes);
  Ui().ExpectBox(QStringLiteral("Upload Successful"),
                 QStringLiteral("Upload successful\r\n\r\nMENU0 / M0P0: 14 of 15 lines kept."), MbAnswer::Ok);
  EXPECT_TRUE(SendChecklistsClicked(P(), editor_));
  Ui().VerifyAllAnswered();
  ChecklistTables built = sample;
  const QByteArray image = HexToBytes(BuildChecklistImage(built, 1));
  EXPECT_EQ(AreaFlash().left(image.size()), image);
}

// The manufacturer's read-only lock: getting warns and goes on, sending is
// refused with the instrument untouched.
TEST_F(ChecklistTest, ReadOnlyLockRefusesSendingAndWarnsOnGetting) {
  Begin(QStringLiteral("efis-r4a"), 1);
  const QByteArray before = AreaFlash();
  editor_ = Sample();
  editor_.format = 1;
  const QString lock = QStringLiteral("(ORVANE AIRCRAFT WORKS)\r\nhas chosen to make checklists and data panels on "
                                      "this instrument READ-ONLY.");
  Ui().ExpectBox(kChange, {}, MbAnswer::Yes);
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Cannot Send Checklists"), QStringLiteral("Error: Cannot Send Checklists. ") + kNewLine + kNewLine, MbAnswer::Ok);
  EXPECT_FALSE(SendChecklistsClicked(P(), editor_));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(AreaFlash(), before);

  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Warning: Cannot Modify Checklists"), lock, MbAnswer::Ok);
  ASSERT_TRUE(GetChecklistsFromInstrument(P(), editor_));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(editor_.format, 0);
  EXPECT_EQ(editor_.pageNames[0][0], QStringLiteral("PREFLIGHT"));
}

struct FailureCase : NamedCase {
  bool get;
  std::function<void(sim::InstrumentModel&)> edit;
  const char* title;
  const char* fragment;
};

class ChecklistFailureTest : public ChecklistTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure is said once, nothing claims success, the tables stay as they
// were and the instrument's area is not written.
TEST_P(ChecklistFailureTest, IsReportedAndChangesNothing) {
  const FailureCase& c = GetParam();
  Begin(QStringLiteral("efis-r4"), kEfisType, c.edit);
  if (QLatin1String(c.test) == QLatin1String("ConnectionLostMidRead"))
    Sim().AddFault({.kind = sim::FaultKind::SilentChip, .packetKind = 'R', .chip = 0, .block = kAreaStart + 2});
  const QByteArray before = AreaFlash();
  ChecklistTables tables = Sample();
  if (!c.get)  // far more than the 4096 bytes of the area
    for (auto& texts : tables.pageTexts) texts.fill(QString(40 * 14, QLatin1Char('X')));
  tables.format = 1;
  editor_ = tables;
  ExpectConnect();
  Ui().ExpectBox(QString::fromLatin1(c.title), QString::fromLatin1(c.fragment), MbAnswer::Ok);
  if (c.get) {
    EXPECT_FALSE(GetChecklistsFromInstrument(P(), editor_));
  } else {
    EXPECT_FALSE(UploadChecklistsToInstrument(P(), editor_));
  }
  Ui().VerifyAllAnswered();
  EXPECT_EQ(editor_.pageTexts, tables.pageTexts);
  EXPECT_EQ(editor_.menuNames, tables.menuNames);
  EXPECT_EQ(AreaFlash(), before);
  EXPECT_FALSE(Ui().Progress().open);
}

const auto kErased = [](sim::InstrumentModel& m) {
  m.flash[0].replace(qsizetype(kAreaStart) * kBlockBytes, kAreaBlocks * kBlockBytes, QByteArray(kAreaBlocks * kBlockBytes, '\xFF'));
};

INSTANTIATE_TEST_SUITE_P(
    Cases, ChecklistFailureTest,
    ::testing::Values(
        FailureCase{"NoArea", true, [](sim::InstrumentModel& m) { Retype(m, 10, 11); }, "No checklist area!",
                    "does not contain an area reserved for checklists"},
        FailureCase{"TwoAreas", false, [](sim::InstrumentModel& m) { Retype(m, 30, 10); }, "Two checklist areas!",
                    "ambiguous information"},
        FailureCase{"ErasedArea", true, kErased, "Error retrieving checklists/datapanels", "They may be corrupted."},
        FailureCase{"TooLarge", false, {}, "Checklists too large", "bytes, but there are only 4096 bytes available."},
        FailureCase{"ConnectionLostMidRead", true, {}, "Connection lost", "Connection with device has been lost!"}),
    CaseName());

// A settings package holding five lists goes into an instrument whose area is
// in the menu format: the area becomes a menu-format image with the package's
// lists as the first menu and the instrument's other menus kept.
TEST_F(ChecklistTest, SettingsPackageOfFiveListsIsConvertedIntoTheMenuArea) {
  Begin(QStringLiteral("ems-r4"), 3);
  std::array<sim::ChecklistPage, 5> lists;
  for (int p = 0; p < 5; ++p) lists[p] = {QStringLiteral("LIST%1").arg(p), {"ONE", "TWO"}};
  const QByteArray fiveList = sim::ChecklistArea(sim::FiveListChecklistImage(lists), kAreaBlocks);
  const QString package =
      WritePackage(File("settings.efs"), *sim::BuildPreset(QStringLiteral("ems-r4")),
                   {.typeLine = kTypeSettingsBackup, .edit = [&](Records& r) {
                      KeepOnly(r, {12, 10});
                      PackageRecord* record = FindRecord(r, 10);
                      record->versionNumber = 0;
                      for (int b = 0; b < record->numberOfBlocks; ++b)
                        record->hexLines[b] = fiveList.mid(qsizetype(b) * kBlockBytes, kBlockBytes).toHex().toUpper();
                    }});
  ExpectConnect();
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  TransferJobInputs in;
  in.newUploadFileName = package;
  RunTransferJob(P(), in);
  ShowProgressWindow(P());
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded);
  ChecklistTables held;
  ASSERT_TRUE(ParseChecklistImage(P(), held, BytesToHex(AreaFlash()), 1));
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(held.pageNames[0][p], QStringLiteral("LIST%1").arg(p));
    EXPECT_EQ(held.pageTexts[0][p], QStringLiteral("ONE\r\nTWO\r\n"));
  }
  EXPECT_EQ(held.menuNames[1], QStringLiteral("DATA PANELS"));
  EXPECT_EQ(held.pageNames[1][0], QStringLiteral("FREQS"));
}

// A file that cannot be read whole leaves the tables as they were; a file
// is never left half written.
TEST_F(ChecklistTest, FailedLoadAndSaveLeaveTablesAndFilesAlone) {
  Begin(QStringLiteral("efis-r4"), kEfisType);
  editor_ = Sample();
  WriteAll(File("cut.ckl"), ChecklistFileContent(Sample()).left(300).replace("MENU0", "OTHER"));
  Ui().ExpectBox(QString(), QStringLiteral("Error loading saved checklists: Input past end of file"), MbAnswer::Ok);
  EXPECT_FALSE(LoadChecklistFile(P(), editor_, File("cut.ckl")));
  EXPECT_EQ(editor_.menuNames, Sample().menuNames);
  Ui().ExpectBox(QString(), QStringLiteral("Error saving checklists: "), MbAnswer::Ok);
  EXPECT_FALSE(SaveChecklistFile(P(), editor_, File("no such folder/x.ckl")));
  Ui().VerifyAllAnswered();
}

}  // namespace
}  // namespace orvane::test
