// "Detect Firmware Version" against the simulated instruments: what the user
// is asked and shown, what lands on disk, and that the instrument is let go
// (back in run mode) whenever the program got as far as waking its loader.
#include <QDir>
#include <cstdio>

#include "control/Shell.h"
#include "e2e/SimFixture.h"
#include "link/Connection.h"
#include "link/PortControl.h"
#include "link/PortSearch.h"
#include "link/SafeMsgBox.h"
#include "operations/DetectFirmwareVersion.h"
#include "platform/PortMap.h"
#include "support/NamedCase.h"

namespace orvane::test {
namespace {

using DetectTest = SimFixture;
using Mode = sim::Simulator::Mode;

const QString kEfisR4 = QStringLiteral("EFIS-R4");

// Chip #2 of an EFIS keeps its datamap in block 4.
constexpr int kChip2Datamap = 4 * 64;
void EmptyChip2Datamap(sim::InstrumentModel& m) { m.flash[1][kChip2Datamap + 1] = m.flash[1][kChip2Datamap] = 0; }
void BadChip2Datamap(sim::InstrumentModel& m) {  // first entry of type 151
  m.flash[1][kChip2Datamap + 2] = 0;
  m.flash[1][kChip2Datamap + 3] = static_cast<char>(151);
}

TEST_F(DetectTest, EfisWithEdcShowsItsVersionAndTheEdcLine) {
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  ExpectConnectPrompt(kEfisR4);
  Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #"), MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(P()));
  EXPECT_TRUE(Ui().VersionText().contains(QStringLiteral("\r\nEDC-R4A v"))) << Ui().VersionText().toStdString();
  EXPECT_FALSE(P().link.linkConnected);
  EXPECT_FALSE(P().mainWindow.busy);

  SelectType(16);  // the same product again keeps the lines
  EXPECT_FALSE(Ui().VersionText().isEmpty());
  SelectType(3);  // another product: the lines were this instrument's
  EXPECT_EQ(Ui().VersionText(), QString());
  EXPECT_EQ(P().versionText, QString());
}

TEST_F(DetectTest, BusHostListsEveryDeviceOnItsBus) {
  Start(QStringLiteral("efis-r4a"));
  SelectType(1);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4A"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4A Detected"),
                 QStringLiteral("EFIS-R4A v6.1.0.7 (Serial #52001)\r\nEDC-R4A v2.1.0.4 (Serial #5501)\r\n"
                                "QBX: Servo v2.3.0.1 (Serial #3101)\r\nQBX: NX-ADAHRS-1 v1.7.0.3 (Serial #7702)"),
                 MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(P()));
}

struct PresetCase : NamedCase {
  const char* preset;
  int type;
  bool powerUser;
  int edcAnswer;  // to "EDC Not Detected - Continue?"; 0 when it is not asked
  const char* versionText;  // empty when the connection fails
};

class PresetTest : public SimFixture, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(PresetTest, ShowsTheVersionLinesAndLetsTheInstrumentGo) {
  const PresetCase& c = GetParam();
  Start(QString::fromLatin1(c.preset));
  SelectType(c.type);
  P().settings.powerUserMode = c.powerUser;
  const QString name = ProductName(c.type, kUnknownServoCode);
  const QString expected = QString::fromLatin1(c.versionText);
  ExpectConnectPrompt(name);
  if (c.edcAnswer)
    Ui().ExpectBox(QStringLiteral("EDC Not Detected - Continue?"),
                   QStringLiteral("Warning: EDC (External Magnetometer) Not Detected. \r\nIf you have an EDC, it must be "
                                  "connected for operations which back up or change firmware.\r\nDo you wish to "
                                  "continue this operation?"),
                   c.edcAnswer);
  if (!expected.isEmpty()) Ui().ExpectBox(name + QStringLiteral(" Detected"), expected, MbAnswer::Ok);

  EXPECT_EQ(DetectFirmwareVersion(P()), !expected.isEmpty());
  if (!expected.isEmpty()) {
    EXPECT_EQ(P().versionText, expected);
  }
  EXPECT_FALSE(P().link.linkConnected || P().link.loaderMode);
  EXPECT_FALSE(P().mainWindow.busy);
  EXPECT_TRUE(P().port->IsOpen());
  EXPECT_EQ(SimMode(), Mode::Run);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetTest,
    ::testing::Values(
        PresetCase{"NewEdc", "efis-r4", 16, false, 0,
                   "EFIS-R4 v5.4.0.2 (Serial #41234)\r\nEDC-R4A v2.1.0.4 (Serial #5501)"},
        PresetCase{"OldEdc", "efis-r4-oldedc", 16, false, 0, "EFIS-R4 v5.4.0.2 (Serial #41236)\r\nEDC-R4 v07"},
        PresetCase{"NoEdcContinue", "efis-r4-noedc", 16, false, MbAnswer::Yes,
                   "EFIS-R4 v5.4.0.2 (Serial #41235)\r\nNo EDC detected"},
        PresetCase{"NoEdcStop", "efis-r4-noedc", 16, false, MbAnswer::No, ""},
        PresetCase{"NoEdcPowerUserIsNotAsked", "efis-r4-noedc", 16, true, 0,
                   "EFIS-R4 v5.4.0.2 (Serial #41235)\r\nNo EDC detected"},
        PresetCase{"Ems", "ems-r4", 3, false, 0, "EMS-R4 v3.0.0.7 (Serial #30456)"}),
    CaseName());

// An EFIS without a magnetometer: its chip #5 answers the quiet query with
// "SNAK" and is taken as absent at once, without retries or boxes (not even
// with non-fatal errors shown).
TEST_F(DetectTest, MissingMagnetometerIsTakenAsAbsentAtItsFirstAnswer) {
  Start(QStringLiteral("efis-r4-noedc"));
  SelectType(16);
  P().settings.powerUserMode = true;  // no question about the missing magnetometer
  P().settings.hideNonFatalErrors = false;
  ExpectConnectPrompt(kEfisR4);
  const int64_t start = clock_.MonotonicMs();
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  EXPECT_LT(clock_.MonotonicMs() - start, 2000);
  EXPECT_EQ(Sim().PacketsReceived('Q', 4), 1);
  EXPECT_EQ(Sim().ControlsReceived(kCan), 0);
  EXPECT_FALSE(P().link.chips[4].present);
  Disconnect(P(), true, false);
  EXPECT_EQ(SimMode(), Mode::Run);
}

TEST_F(DetectTest, DatamapReportIsWrittenAndOpenedInsteadOfTheBox) {
  Start(QStringLiteral("efis-r4a"));
  SelectType(1);
  P().settings.showDatamapReport = true;
  ExpectConnectPrompt(QStringLiteral("EFIS-R4A"));
  EXPECT_TRUE(DetectFirmwareVersion(P()));

  const QString path = P().dataFolder + QStringLiteral("datamap_52001.txt");
  EXPECT_EQ(Ui().OpenedFiles(), QStringList{path});
  EXPECT_EQ(Ui().Boxes().size(), 1);  // only the question before connecting
  const QByteArray report = ReadAll(path);
  EXPECT_TRUE(report.startsWith("Datamap Report for EFIS-R4A Serial #52001:\r\n\r\n"
                                "Chip\tID\tName\t\t\tVersion\tStart\tLength\tCrc\tHex CRC\r\n\r\n"))
      << report.left(200).toStdString();
  EXPECT_TRUE(report.contains("\r\n1\t12\tFirmware Version    \t6\t1\t0\t7\t0007\r\n"));
  EXPECT_TRUE(report.contains("Datamap Report for Servo Serial #3101 (Connected Via QBX):\r\n"));
  EXPECT_TRUE(report.contains("Datamap Report for NX-ADAHRS-1 Serial #7702 (Connected Via QBX):\r\n"));
  EXPECT_TRUE(report.endsWith("\r\n\r\n\r\n\r\n"));
}

TEST_F(DetectTest, ProductMismatchIsAbortedAndTheInstrumentLetGo) {
  Start(QStringLiteral("efis-r4"));
  SelectType(3);
  ExpectConnectPrompt(QStringLiteral("EMS-R4"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"),
                 QStringLiteral("EFIS-R4 serial number 41234: Error: Expected EMS-R4 but found EFIS-R4"),
                 MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  EXPECT_EQ(SimMode(), Mode::Run);
  EXPECT_FALSE(P().mainWindow.busy);
  const QStringList archived = QDir(P().dataFolder).entryList({QStringLiteral("*_Aborted_Upload_debug1.log")});
  ASSERT_EQ(archived.size(), 1);
  EXPECT_TRUE(ReadAll(P().dataFolder + archived[0]).contains("Expected EMS-R4 but found EFIS-R4"));
}

TEST_F(DetectTest, NotConnectedAndCancelLeavesTheSearchRunning) {
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  Ui().ExpectBox(QStringLiteral("EFIS-R4 Connected?"), QStringLiteral("Is your EFIS-R4 powered on"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Please connect EFIS-R4"),
                 QStringLiteral("Please power on your EFIS-R4, connect it to any serial port on this computer, and click "
                                "\"OK\"\r\n(Or click \"Cancel\" to abort this operation)"),
                 MbAnswer::Cancel);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  EXPECT_TRUE(P().port->IsOpen());
  EXPECT_TRUE(P().link.restartSearch);
  EXPECT_FALSE(P().mainWindow.busy);
  EXPECT_EQ(Sim().PacketsReceived('Q'), 0) << "nothing was sent to the instrument";
}

// Ports that open and never answer cost seconds each (seven wakes, then the
// query's retries): from the second port on the search shows a window whose
// Cancel stops it after the attempt in hand, the ports left closed. Stopped
// on the second silent port and on the third, the two runs differ by one
// whole port; what the stop leaves of the port in hand must be short.
TEST_F(DetectTest, ASearchOverSilentPortsStopsSoonAfterCancel) {
  Start(QStringLiteral("efis-r4"));
  for (int n = 4; n <= 10; ++n) port_->Connect(n, nullptr);
  SelectType(16);
  int64_t took[2] = {};
  for (const int stopAt : {5, 6}) {
    P().settings.commPortNumber = 4;
    ExpectConnectPrompt(kEfisR4);
    Ui().CloseProgressWindowAtStatus(QStringLiteral("Attempting Connection on Comm %1").arg(stopAt));
    Ui().ExpectBox(QStringLiteral("Operation canceled"), QStringLiteral("The search for the instrument was canceled."),
                   MbAnswer::Ok);
    const int64_t start = clock_.MonotonicMs();
    EXPECT_FALSE(DetectFirmwareVersion(P()));
    took[stopAt - 5] = clock_.MonotonicMs() - start;
    Ui().VerifyAllAnswered();
    EXPECT_FALSE(P().port->IsOpen()) << "stopped at " << stopAt;
    EXPECT_EQ(port_->Opens(), port_->Closes());
    EXPECT_EQ(P().settings.commPortNumber, stopAt);
    EXPECT_FALSE(Ui().StatusLines().join('|').contains(QStringLiteral("Comm %1").arg(stopAt + 1)));
    EXPECT_FALSE(Ui().Progress().open);
    EXPECT_FALSE(P().mainWindow.connecting);
    EXPECT_FALSE(P().mainWindow.busy);
    EXPECT_FALSE(P().transfer.jobControl->Canceled()) << "the next action's packets go out";
  }
  const int64_t silentPort = took[1] - took[0];
  const int64_t afterStop = took[0] - silentPort;
  std::printf("A silent port: %lld ms; after the stop: %lld ms (virtual)\n", static_cast<long long>(silentPort),
              static_cast<long long>(afterStop));
  EXPECT_GT(silentPort, 8000);
  EXPECT_LT(afterStop, 2500);
  EXPECT_EQ(Sim().PacketsReceived('Q'), 0) << "the search never reached the instrument";
}

// A port marked never to be searched (here the instrument's) is passed over
// by the port search and by a connection moving on from port to port; held,
// or where a connection starts, it is used.
TEST_F(DetectTest, APortNeverSearchedIsUsedOnlyWhenChosen) {
  Start(QStringLiteral("efis-r4"));
  port_->Connect(1, nullptr);
  SelectType(16);
  QString error;
  ASSERT_TRUE(PortMap::Edit(P().dataFolder, [](PortMap& map) { map.SetNeverSearch(kSimPort, true); }, error))
      << error.toStdString();
  PortSearch search(P());
  P().settings.commPortNumber = kSimPort;
  for (int step = 0; step < 100; ++step) search.Step();
  EXPECT_EQ(P().settings.commPortNumber, 1);
  EXPECT_FALSE(P().link.instrumentFound);
  P().settings.holdPort = true;
  P().settings.commPortNumber = kSimPort;
  P().link.restartSearch = true;
  for (int step = 0; step < 100 && !P().link.instrumentFound; ++step) search.Step();
  EXPECT_TRUE(P().link.instrumentFound) << "a held port is searched";
  P().settings.holdPort = false;

  // Moving on from port 4 (no such port): 1 stays silent, 3 is passed over.
  P().settings.commPortNumber = 4;
  ExpectConnectPrompt(kEfisR4);
  Ui().ExpectBox(QStringLiteral("Operation aborted"), QStringLiteral("Can't find instrument on any serial port."),
                 MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(Sim().PacketsReceived('Q'), 0);

  P().settings.commPortNumber = kSimPort;  // asked for by number
  ExpectConnectPrompt(kEfisR4);
  Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #"), MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(P()));
}

// No port opens because this user may not open them: the search says which
// group to join rather than to close other programs, as "orvane-cli ports"
// does.
TEST_F(DetectTest, PortsThisUserMayNotOpenNameTheGroupToJoin) {
  Start(QStringLiteral("efis-r4"));
  sim::LoopbackPort denied(clock_);
  for (const int n : {2, 7}) {
    denied.Connect(n, nullptr);
    denied.DenyAccess(n, QStringLiteral("dialout"));
  }
  P().port = &denied;
  SelectType(16);
  const QString advice = QStringLiteral("Comm 2, 7: permission denied. Add your user to the group \"dialout\" with: "
                                        "sudo usermod -aG dialout $USER   and log out and in again.");
  PortSearch search(P());
  search.Step();
  EXPECT_EQ(Ui().StatusLines().value(Ui().StatusLines().size() - 1),
            QStringLiteral("Can't find a serial port this user may open: join the group \"dialout\", then log in again."));
  EXPECT_TRUE(ReadAll(P().log.FilePath()).contains(advice.toUtf8()));

  ExpectConnectPrompt(kEfisR4);
  Ui().ExpectBox(QStringLiteral("Operation aborted"),
                 QStringLiteral("Please close any programs which may be using a comm or serial port.\r\n\r\n") + advice,
                 MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  P().port = port_.get();
}

// Two actions back to back as the window runs them: between them the link
// thread's port search runs for a second. Another port that opens (port 1,
// nothing on it) must not take the search away from the instrument, or the
// second action would first wake nothing there: seven unanswered wakes and
// eight failed queries, some 25 s, before it moves on to the instrument.
TEST_F(DetectTest, ASecondActionRightAfterTheFirstIsAsQuick) {
  Start(QStringLiteral("efis-r4"));
  port_->Connect(1, nullptr);
  SelectType(16);
  PortSearch search(P());
  const auto detect = [&] {
    ExpectConnectPrompt(kEfisR4);
    Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #"), MbAnswer::Ok);
    const int64_t start = clock_.MonotonicMs();
    EXPECT_TRUE(DetectFirmwareVersion(P()));
    Ui().VerifyAllAnswered();
    return clock_.MonotonicMs() - start;
  };
  const auto searchFor = [&](int ms) {
    for (const int64_t until = clock_.MonotonicMs() + ms; clock_.MonotonicMs() < until;) search.Step();
  };
  searchFor(5000);
  ASSERT_TRUE(P().link.instrumentFound);
  const int64_t first = detect();
  searchFor(1000);
  EXPECT_EQ(P().settings.commPortNumber, kSimPort) << "the search stays with the instrument it just let go";
  const int64_t second = detect();
  std::printf("Detect: first %lld ms, second %lld ms (virtual)\n", static_cast<long long>(first),
              static_cast<long long>(second));
  // Each takes the same exchange plus the three seconds of the instrument's
  // restart; a wake on the wrong port alone would add 8.6 s.
  EXPECT_LT(first, 6000);
  EXPECT_LE(second, first + 100);
  EXPECT_EQ(Sim().ControlsReceived(kCan), 0) << "no packet failed";
}

// Once the detection has ended, the port search hears an instrument again,
// and nothing yet says which unit it is: the version box keeps its text but
// marks it as the last unit detected, until a connection writes it anew.
TEST_F(DetectTest, AnInstrumentHeardAfterTheDetectionMarksTheVersionBox) {
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  PortSearch search(P());
  const auto searchUntilFound = [&] {
    for (const int64_t until = clock_.MonotonicMs() + 10000; !P().link.instrumentFound && clock_.MonotonicMs() < until;)
      search.Step();
    return P().link.instrumentFound;
  };
  ASSERT_TRUE(searchUntilFound());
  EXPECT_FALSE(Ui().VersionTextMarked()) << "an empty box has nothing to mark";
  for (int detection = 0; detection < 2; ++detection) {
    ExpectConnectPrompt(kEfisR4);
    Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #"), MbAnswer::Ok);
    EXPECT_TRUE(DetectFirmwareVersion(P()));
    Ui().VerifyAllAnswered();
    const QString shown = Ui().VersionText();
    EXPECT_FALSE(Ui().VersionTextMarked());
    ASSERT_TRUE(searchUntilFound());
    EXPECT_TRUE(Ui().VersionTextMarked());
    EXPECT_EQ(Ui().VersionText(), shown);
  }
}

TEST_F(DetectTest, BusDeviceMustBeChosenThroughItsEfis) {
  Start(QStringLiteral("servo"));
  SelectType(9);
  Ui().ExpectBox(QStringLiteral("Connect through EFIS"),
                 QStringLiteral("Your Servo must be loaded through an EFIS over QBX.\r\n\r\nPlease connect your Servo to "
                                "an EFIS, and choose that EFIS from the product list \r\nto perform this operation."),
                 MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  EXPECT_EQ(Sim().PacketsReceived('Q'), 0) << "nothing was sent to the instrument";
  EXPECT_FALSE(P().mainWindow.busy);
}

struct DatamapCase : NamedCase {
  void (*edit)(sim::InstrumentModel&);
  bool powerUser;
  std::vector<Prompt> boxes;
  bool detected;
  // A damaged datamap may be an upload cut short: the instrument is not
  // restarted onto what it left.
  bool leftInLoader = false;
};

class DatamapTest : public SimFixture, public ::testing::WithParamInterface<DatamapCase> {};

TEST_P(DatamapTest, EmptyOrBadDatamapOfOneChip) {
  const DatamapCase& c = GetParam();
  Start(QStringLiteral("efis-r4"), {}, c.edit);
  SelectType(16);
  P().settings.powerUserMode = c.powerUser;
  ExpectConnectPrompt(kEfisR4);
  for (const Prompt& box : c.boxes) Ui().Expect(box);
  if (c.detected) Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2"), MbAnswer::Ok);
  EXPECT_EQ(DetectFirmwareVersion(P()), c.detected);
  EXPECT_EQ(SimMode(), c.leftInLoader ? Mode::Loader : Mode::Run);
  if (c.leftInLoader) {
    EXPECT_EQ(Sim().PacketsReceived(4), 0) << "no EOT restarts it";
  }
  EXPECT_FALSE(P().mainWindow.busy);
}

const Prompt kEmptyBox = Prompt::Box(
    QStringLiteral("Empty Datamap Error"),
    QStringLiteral("Error while connecting to the EFIS-R4 (Empty datamap). Please try again."), MbAnswer::Ok);
const Prompt kBadBox = Prompt::Box(QStringLiteral("Bad Datamap"),
                                   QStringLiteral("Error: Chip #2 contains an invalid datamap!\r\n(Press OK to continue)"),
                                   MbAnswer::Ok);
const Prompt kLeftInLoaderBox = Prompt::Box(
    QStringLiteral("Instrument left in its loader"),
    QStringLiteral("The datamap of the EFIS-R4 is damaged: its memory may hold an upload \r\nthat was cut short. The "
                   "instrument was not restarted, so that it does not run \r\ndamaged firmware; it waits in its loader."),
    MbAnswer::Ok);
Prompt EmptyQuestion(int answer) {
  return Prompt::Box(QStringLiteral("Empty Datamap Error - Abort?"),
                     QStringLiteral("Error while connecting to the EFIS-R4 (Empty datamap). Abort?"), answer);
}

INSTANTIATE_TEST_SUITE_P(
    Datamaps, DatamapTest,
    ::testing::Values(
        DatamapCase{"Empty", EmptyChip2Datamap, false, {kEmptyBox}, false},
        DatamapCase{"EmptyPowerUserAborts", EmptyChip2Datamap, true, {EmptyQuestion(MbAnswer::Yes)}, false},
        DatamapCase{"EmptyPowerUserNobodyThere", EmptyChip2Datamap, true, {EmptyQuestion(Prompt::kNoAnswer)}, false},
        DatamapCase{"EmptyPowerUserGoesOn", EmptyChip2Datamap, true, {EmptyQuestion(MbAnswer::No)}, true},
        DatamapCase{"Bad",
                    BadChip2Datamap,
                    false,
                    {kBadBox, kEmptyBox, kLeftInLoaderBox},
                    false,
                    true},
        DatamapCase{"BadPowerUserAborts",
                    BadChip2Datamap,
                    true,
                    {kBadBox, EmptyQuestion(MbAnswer::Yes), kLeftInLoaderBox},
                    false,
                    true}),
    CaseName());

struct UploadStateCase : NamedCase {
  int abortAnswer;  // to "Last upload incomplete. Abort?"
  int sureAnswer;   // to "Are you SURE?"; 0 when it is not asked
};

class UploadStateTest : public SimFixture, public ::testing::WithParamInterface<UploadStateCase> {};

// A servo upload through an EFIS-R4A was cut off; now an EFIS-R4 is detected.
TEST_P(UploadStateTest, InterruptedUploadIsRaisedBeforeConnecting) {
  const UploadStateCase& c = GetParam();
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  const QString statePath = P().dataFolder + QStringLiteral("UploadState3.ini");
  const QByteArray interrupted = "Uploading=true\r\n12\r\n9\r\n3101\r\n1\r\n52001\r\n";
  WriteAll(statePath, interrupted);
  Ui().ExpectBox(QStringLiteral("Last upload incomplete. Abort?"),
                 QStringLiteral("WARNING: Last upload did not complete successfully. Upload failed while writing to \r\n"
                                "Servo serial number 3101, which was being loaded over QBX through \r\nEFIS-R4A serial "
                                "number 52001. You should complete that upload before doing any other operation.\r\n\r\n"
                                "Abort this operation?"),
                 c.abortAnswer);
  if (c.sureAnswer)
    Ui().ExpectBox(QStringLiteral("Are you SURE?"),
                   QStringLiteral("If you proceed without completing the unfinished upload, your Servo may be \r\n"
                                  "damaged, and you may need to return it for factory service. \r\n\r\nAre you SURE you "
                                  "want to continue? "),
                   c.sureAnswer);
  const bool goesOn = c.sureAnswer == MbAnswer::Yes;
  if (goesOn) {
    ExpectConnectPrompt(kEfisR4);
    Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2"), MbAnswer::Ok);
  }
  EXPECT_EQ(DetectFirmwareVersion(P()), goesOn);
  EXPECT_EQ(ReadAll(statePath), goesOn ? QByteArray("Uploading=false\r\n") : interrupted);
  EXPECT_EQ(Sim().PacketsReceived('Q') > 0, goesOn);
  EXPECT_TRUE(P().port->IsOpen());
  EXPECT_FALSE(P().mainWindow.busy);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UploadStateTest,
    ::testing::Values(UploadStateCase{"Abort", MbAnswer::Yes, 0}, UploadStateCase{"Cancel", MbAnswer::Cancel, 0},
                      UploadStateCase{"NobodyThere", Prompt::kNoAnswer, 0},
                      UploadStateCase{"NotSure", MbAnswer::No, Prompt::kEnter},
                      UploadStateCase{"SureCancelled", MbAnswer::No, MbAnswer::Cancel},
                      UploadStateCase{"Sure", MbAnswer::No, MbAnswer::Yes}),
    CaseName());

// Chip #2 never answers; the power user decides.
TEST_F(DetectTest, PowerUserSkipsAChipThatDoesNotAnswer) {
  Start(QStringLiteral("efis-r4"));
  Sim().AddFault({.kind = sim::FaultKind::SilentChip, .chip = 1});
  SelectType(16);
  P().settings.powerUserMode = true;
  ExpectConnectPrompt(kEfisR4);
  Ui().ExpectBox(QStringLiteral("Abort?"), QStringLiteral("Unable to communicate with chip #2\r\nAbort?"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"),
                 QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #41234)\r\nEDC-R4A v2.1.0.4 (Serial #5501)"), MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(P()));
  // Eight attempts at the query; the skipped chip is not sent an EOT.
  EXPECT_EQ(Sim().FaultCount(sim::FaultKind::SilentChip), 8);
  EXPECT_EQ(SimMode(), Mode::Run);
}

// Abort is the answer that ends the operation: a user who is not there to
// answer aborts too.
class ChipAbortTest : public SimFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ChipAbortTest, PowerUserAbortsOnAChipThatDoesNotAnswer) {
  Start(QStringLiteral("efis-r4"));
  Sim().AddFault({.kind = sim::FaultKind::SilentChip, .chip = 1});
  SelectType(16);
  P().settings.powerUserMode = true;
  ExpectConnectPrompt(kEfisR4);
  Ui().ExpectBox(QStringLiteral("Abort?"), QStringLiteral("Unable to communicate with chip #2\r\nAbort?"), GetParam());
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"),
                 QStringLiteral("EFIS-R4: Error connecting to EFIS-R4: \r\nUnable to communicate with chip #2\r\n\r\n"
                                "Please try again."),
                 MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  // The silent chip never told it needs an EOT; the others are still let go
  // after the abort.
  EXPECT_EQ(Sim().FaultCount(sim::FaultKind::SilentChip), 8);
  EXPECT_EQ(SimMode(), Mode::Run);
  EXPECT_FALSE(P().mainWindow.busy);
}

INSTANTIATE_TEST_SUITE_P(Answers, ChipAbortTest, ::testing::Values(MbAnswer::Yes, Prompt::kNoAnswer),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == MbAnswer::Yes ? "Yes" : "NobodyThere");
                         });

TEST_F(DetectTest, MessageBoxesLetGoOfThePortAndTakeItBack) {
  Start(QStringLiteral("efis-r4"));
  ASSERT_TRUE(OpenPort(P(), kSimPort));
  QList<bool> openWhileShown;
  Ui().WhileBoxShown([&] { openWhileShown << P().port->IsOpen(); });
  Ui().ExpectBox(QStringLiteral("Title"), QStringLiteral("Text"), MbAnswer::Ok);
  EXPECT_EQ(SafeMsgBox(P(), QStringLiteral("Text"), Mb::Ok, QStringLiteral("Title")), MbAnswer::Ok);
  EXPECT_TRUE(P().port->IsOpen());
  EXPECT_EQ(port_->Closes(), 1);
  EXPECT_EQ(port_->Opens(), 2);
  ClosePort(P());
  Ui().ExpectBox(QStringLiteral("Title"), QStringLiteral("Text"), MbAnswer::Ok);
  SafeMsgBox(P(), QStringLiteral("Text"), Mb::Ok, QStringLiteral("Title"));
  EXPECT_FALSE(P().port->IsOpen()) << "a port that was closed stays closed";
  EXPECT_EQ(port_->Opens(), 2);
  EXPECT_EQ(openWhileShown, (QList<bool>{false, false}));
  const QByteArray log = Log();
  const qsizetype closing = log.indexOf("\tSafeMsgBox: Closing comm port\r\n");
  const qsizetype shown = log.indexOf("\tSafeMsgBox: \"Text\", Caption: \"Title\"\r\n");
  const qsizetype reopening = log.indexOf("\tSafeMsgBox: Reopening comm port\r\n");
  EXPECT_TRUE(closing >= 0 && closing < shown && shown < reopening) << log.toStdString();
  EXPECT_TRUE(log.contains("\tSafeMsgBox: No need to reopen comm port since it wasn't open\r\n"));
}

}  // namespace
}  // namespace orvane::test
