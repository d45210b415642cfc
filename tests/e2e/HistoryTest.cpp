// The service history against the simulated instruments: each kind of action
// leaves one record per device it reached, with what the device carried
// before and after, the package and the files, however the action ended.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "config/ConfigEditors.h"
#include "e2e/PlanFixture.h"
#include "history/ServiceHistory.h"
#include "operations/Actions.h"
#include "operations/FirmwareBackup.h"
#include "operations/FirmwareUpload.h"
#include "support/NamedCase.h"
#include "support/TestPackages.h"

namespace orvane::test {
namespace {

// The product type handed to SelectType before an action; the wrong-instrument test picks it while
// an EMS-R4 is started, so the product expected differs from the one found.
constexpr int kEfisR4aType = 1;
constexpr int kEmsType = 3;

// What a record must say, worked out from the presets.
struct Expected {
  // The product name as the record stores it, for the host or for a bus device reached through it.
  QString product;
  // Zero when the user cancels before any instrument answers, because no serial was ever read.
  int serial;
  // Zero for the instrument on the cable; for a bus device, the serial of the host it was reached
  // through, as in 52001 for the Servo behind the EFIS-R4A.
  int hostSerial;
  QString versionBefore;
  // Left empty for actions that change no firmware (detect, backup, dry run); only the upgrade
  // expects a value here.
  QString versionAfter;
  QString result;
};

class HistoryTest : public PlanTest {
 protected:
  // Reads the history from the place the program uses and fails the test if the listing is not ok
  // or carries any notice, so a record that parses with a warning still fails.
  QVector<ServiceRecord> Stored() {
    HistoryListing listing = ReadHistory(HistoryPlaceOf(P()));
    EXPECT_TRUE(listing.ok) << listing.notice.toStdString();
    EXPECT_TRUE(listing.notice.isEmpty()) << listing.notice.toStdString();
    return listing.records;
  }
  // The records of one action, oldest device first, checked against the table.
  QVector<ServiceRecord> Check(const QString& action, const QVector<Expected>& expected) {
    // Reversed so that index 0 lines up with the first row of the table, which in the detect test
    // is the host.
    QVector<ServiceRecord> records = Stored();
    std::reverse(records.begin(), records.end());
    // A count mismatch is reported but the loop still compares the rows both sides have, so it
    // never indexes past either vector; callers assert the size again before indexing records
    // themselves.
    EXPECT_EQ(records.size(), expected.size());
    for (int i = 0; i < std::min(records.size(), expected.size()); ++i) {
      const ServiceRecord& r = records[i];
      const Expected& e = expected[i];
      SCOPED_TRACE(r.product.toStdString());
      EXPECT_EQ(r.action, action);
      EXPECT_EQ(r.product, e.product);
      EXPECT_EQ(r.serial, e.serial);
      EXPECT_EQ(r.hostSerial, e.hostSerial);
      EXPECT_EQ(r.versionBefore, e.versionBefore);
      EXPECT_EQ(r.versionAfter, e.versionAfter);
      EXPECT_EQ(r.result, e.result);
      // The stamp must carry the local offset and lie within the last 60 seconds, which holds only
      // if it was taken as the action ran.
      EXPECT_EQ(r.time.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
      EXPECT_LT(r.time.secsTo(QDateTime::currentDateTime()), 60);
      EXPECT_FALSE(r.workstation.isEmpty());
      EXPECT_FALSE(r.user.isEmpty());
      // ORVANE_VERSION is pasted into the literal at compile time, so the expected name moves with
      // each build's version.
      EXPECT_EQ(r.program, QStringLiteral("Orvane Support " ORVANE_VERSION));
    }
    return records;
  }
  // An upgrade of the EMS-R4 from 3.0.0.7 to 3.1.0.2.
  QString UpgradePackage() {
    // Built from the ems-r4 preset and cut down to record types 1 and 12, so the package carries
    // just the code and the version record.
    return WritePackage(t_.env.appData() + QStringLiteral("EMS-R4_3.1.0.2.efs"), *sim::BuildPreset(QStringLiteral("ems-r4")),
                        {.edit = [](Records& r) {
                          KeepOnly(r, {1, 12});
                          SetVersionRecord(r, 3, 1, 0, 0, 2);
                          PackageRecord& code = *FindRecord(r, 1);
                          // ON_VS_CHANGE with a version number different from the unit's, together
                          // with FillLines, gives the upload a code section that actually differs
                          // from what the unit holds.
                          code.overwriteExisting = QStringLiteral("ON_VS_CHANGE");
                          code.versionNumber = 312;
                          FillLines(code, "A1");
                        }});
  }
};

TEST_F(HistoryTest, DetectRecordsTheHostAndEachBusDeviceLinkedToIt) {
  // Starting an EFIS-R4A and picking its type gives a host with two bus devices, so one action
  // must leave three records.
  Start(QStringLiteral("efis-r4a"));
  SelectType(kEfisR4aType);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4A"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4A Detected"), QStringLiteral("EFIS-R4A v6.1.0.7"), MbAnswer::Ok);
  ASSERT_TRUE(RunInstrumentAction(P(), Action::DetectFirmwareVersion));
  const auto records = Check(QStringLiteral("Detect Firmware Version"),
                             {{QStringLiteral("EFIS-R4A"), 52001, 0, QStringLiteral("6.1.0.7"), {}, kResultSucceeded},
                              {QStringLiteral("Servo"), 3101, 52001, QStringLiteral("2.3.0.1"), {}, kResultSucceeded},
                              {QStringLiteral("NX-ADAHRS-1"), 7702, 52001, QStringLiteral("1.7.0.3"), {}, kResultSucceeded}});
  ASSERT_EQ(records.size(), 3);
  // The host's record lists its bus devices in the message, here the Servo with its version and
  // serial.
  EXPECT_TRUE(records[0].message.contains(QStringLiteral("QBX: Servo v2.3.0.1 (Serial #3101)")));
  // Each device gets a record of its own with a distinct id, even though one action produced them
  // all.
  EXPECT_NE(records[0].id, records[1].id);
}

TEST_F(HistoryTest, AnUpgradeNamesItsPackageAndTheVersionsOnEitherSide) {
  Start(QStringLiteral("ems-r4"));
  SelectType(kEmsType);
  const QString package = UpgradePackage();
  // The hash is taken over the package's bytes and hex-encoded, the form both the record and the
  // logbook line are compared against.
  const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(ReadAll(package), QCryptographicHash::Sha256).toHex());
  Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"), QStringLiteral("will not power down"),
                 MbAnswer::Ok);
  ExpectConnectPrompt(QStringLiteral("EMS-R4"));
  // Declining the backup keeps the run to the upload alone, so exactly one record is expected.
  Ui().ExpectBox(QStringLiteral("Create backup of EMS-R4?"), QStringLiteral("before this upload?"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload Successfully Completed"), MbAnswer::Ok);
  ASSERT_TRUE(RunInstrumentAction(P(), Action::UploadBackup, [&] { return UploadNewFirmware(P(), {.uploadFileName = package}); }));
  const auto records = Check(QStringLiteral("Upload Firmware/Settings Backup"),
                             {{QStringLiteral("EMS-R4"), 30456, 0, QStringLiteral("3.0.0.7"), QStringLiteral("3.1.0.2"), kResultSucceeded}});
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].package, package);
  EXPECT_EQ(records[0].packageSha256, sha256);
  EXPECT_TRUE(records[0].message.contains(QStringLiteral("Upload Successfully Completed")));
  // The logbook line is assembled from the record's own date, workstation and user, so only its
  // wording and the package name and hash are fixed by the test.
  EXPECT_EQ(LogbookEntry(records[0]),
            records[0].time.date().toString(Qt::ISODate) +
                QStringLiteral(" EMS-R4 S/N 30456: firmware updated from 3.0.0.7 to 3.1.0.2 with EMS-R4_3.1.0.2.efs (SHA-256 ") +
                sha256 + QStringLiteral("). Result: succeeded. Orvane Support " ORVANE_VERSION " on ") +
                records[0].workstation + QStringLiteral(" by user ") + records[0].user + QLatin1Char('.'));
}

// A dry run changes nothing: its record must not read as an upgrade.
TEST_F(HistoryTest, ADryRunIsRecordedAsOneWithTheVersionUnchanged) {
  Start(QStringLiteral("ems-r4"));
  SelectType(kEmsType);
  const QString package = UpgradePackage();
  Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"), QStringLiteral("will not power down"),
                 MbAnswer::Ok);
  ExpectConnectPrompt(QStringLiteral("EMS-R4"));
  // With dryRun set the upload only reports what it would write; answering this box ends the
  // action.
  Ui().ExpectBox(QStringLiteral("Dry run: EMS-R4 S/N 30456"), QStringLiteral("blocks would be written"), MbAnswer::Ok);
  ASSERT_TRUE(RunInstrumentAction(P(), Action::UploadBackup,
                                  [&] { return UploadNewFirmware(P(), {.uploadFileName = package, .dryRun = true}); }));
  // The action name carries the dry-run suffix and versionAfter stays empty, so nothing in the
  // record reads as a version change.
  Check(QStringLiteral("Upload Firmware/Settings Backup (dry run)"),
        {{QStringLiteral("EMS-R4"), 30456, 0, QStringLiteral("3.0.0.7"), {}, kResultSucceeded}});
}

TEST_F(HistoryTest, ABackupNamesTheFileItWrote) {
  Start(QStringLiteral("ems-r4"));
  SelectType(kEmsType);
  // The folder must exist first, because it is the answer given to the folder prompt below.
  const QString folder = t_.env.appData() + QStringLiteral("backups/");
  ASSERT_TRUE(QDir().mkpath(folder));
  ExpectConnectPrompt(QStringLiteral("EMS-R4"));
  Ui().Expect({PromptKind::Folder, {}, QStringLiteral("your backup file"), folder});
  Ui().ExpectBox(QStringLiteral("Backup file information"), QStringLiteral("Click \"OK\" to continue"), MbAnswer::Ok);
  ASSERT_TRUE(RunInstrumentAction(P(), Action::CreateFirmwareBackup));
  const auto records = Check(QStringLiteral("Create Firmware Backup"),
                             {{QStringLiteral("EMS-R4"), 30456, 0, QStringLiteral("3.0.0.7"), {}, kResultSucceeded}});
  // The backup, with its checksum file beside it.
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.efs")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(folder + files[0] + QStringLiteral(".sha256")));
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].files, QStringList{folder + files[0]});
  EXPECT_EQ(Ui().FilesWritten(), QStringList{folder + files[0]}) << "the window's closing line names it";
}

TEST_F(HistoryTest, AWrongInstrumentIsAFailureWithItsMessage) {
  Start(QStringLiteral("ems-r4"));
  // The EFIS-R4A is chosen but an EMS-R4 answers, so the action aborts and leaves one failed
  // record carrying the mismatch text.
  SelectType(kEfisR4aType);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4A"));
  Ui().ExpectBox(QStringLiteral("EMS-R4: Operation aborted"), QStringLiteral("Expected EFIS-R4A but found EMS-R4"), MbAnswer::Ok);
  EXPECT_FALSE(RunInstrumentAction(P(), Action::DetectFirmwareVersion));
  const auto records = Stored();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].result, kResultFailed);
  EXPECT_TRUE(records[0].message.contains(QStringLiteral("Expected EFIS-R4A but found EMS-R4")));
}

TEST_F(HistoryTest, AUserWhoGivesUpBeforeConnectingLeavesACanceledRecordOfTheChosenProduct) {
  Start(QStringLiteral("ems-r4"));
  SelectType(kEmsType);
  // Answering No and then Cancel gives up before any instrument is read, so the record names only
  // the chosen product, with serial and versions empty.
  Ui().ExpectBox(QStringLiteral("EMS-R4 Connected?"), QStringLiteral("Is your EMS-R4 powered on"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Please connect EMS-R4"), QStringLiteral("Please power on"), MbAnswer::Cancel);
  EXPECT_FALSE(RunInstrumentAction(P(), Action::DetectFirmwareVersion));
  Check(QStringLiteral("Detect Firmware Version"), {{QStringLiteral("EMS-R4"), 0, 0, {}, {}, kResultCanceled}});
}

TEST_F(HistoryTest, AnActionThatNeverReachesForTheInstrumentLeavesNoRecord) {
  Start(QStringLiteral("ems-r4"));
  SelectType(kEmsType);
  // The action body returns false without ever prompting for the instrument, and no record may be
  // written for it.
  EXPECT_FALSE(RunInstrumentAction(P(), Action::UploadBackup, [] { return false; }));
  EXPECT_TRUE(Stored().isEmpty());
}

// Each way out of a settings editor's "Get" and "Send" leaves the record of
// what was done: a read or a sending, refused by firmware that sets the
// values itself, or given up at the connection prompt (no serial then).
struct EditorWayOut : NamedCase {
  Action action;
  bool reading;
  // Empty keeps the preset's own firmware; the cases set 3.0.0.0.0 to reach the newer-firmware
  // refusal.
  std::optional<sim::FirmwareVersion> firmware;
  // Decides which prompt sequence the test expects below and whether the record may carry a
  // serial.
  bool connects;  // false: the user gives up at "Please connect"
  // The boxes the editor itself shows after the connection, answered in order.
  QList<Box> boxes;
  QString recordedAction;
  QString result;
};

class EditorHistoryTest : public HistoryTest, public ::testing::WithParamInterface<EditorWayOut> {};

TEST_P(EditorHistoryTest, RecordsWhatTheEditorDid) {
  const EditorWayOut& c = GetParam();
  const QString preset = QStringLiteral("efis-r4-v28");
  // The model is rebuilt from the same preset with the case's firmware, so only the version
  // differs between cases.
  Start(preset, {}, [&](sim::InstrumentModel& m) { m = *sim::BuildPreset(preset, c.firmware); });
  SelectType(kEfisR4ProductType);
  if (c.connects) {
    ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  } else {
    Ui().ExpectBox(QStringLiteral("EFIS-R4 Connected?"), QStringLiteral("powered on"), MbAnswer::No);
    Ui().ExpectBox(QStringLiteral("Please connect EFIS-R4"), QStringLiteral("Please power on"), MbAnswer::Cancel);
  }
  ExpectBoxes(c.boxes);
  const bool succeeded = RunInstrumentAction(
      P(), c.action,
      [&] {
        // The action picks the editor and reading picks Get or Send; the sent values are fixed,
        // since only the record is checked.
        const EditorResult result =
            c.action == Action::SetMagneticInclination
                ? (c.reading ? GetMagneticInclination(P(), [] {}) : SendMagneticInclination(P(), 10))
                : (c.reading ? GetAirspeedColors(P(), [] {}) : SendAirspeedColors(P(), {400, 480, 800, 1200, 1500}));
        return EditorActionEnded(P(), result);
      },
      c.reading);
  Ui().VerifyAllAnswered();
  // Only a succeeded record goes with a true return; refused and canceled both end the action as
  // false.
  EXPECT_EQ(succeeded, c.result == kResultSucceeded);
  const QVector<ServiceRecord> records = Stored();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].action, c.recordedAction);
  EXPECT_EQ(records[0].result, c.result);
  // The preset's serial when the instrument was reached, and zero when the user gave up at the
  // connection prompt.
  EXPECT_EQ(records[0].serial, c.connects ? sim::BuildPreset(preset)->serial : 0);
}

// Shared by both read cases, which end with the same success box.
const Box kRetrieved{"Success", "Successfully retrieved constants from EFIS", MbAnswer::Ok};
// Shown when the firmware is new enough that the editor refuses, for a sending as well as for a
// read.
const Box kNewer{"Newer EFIS softare detected", "no longer necessary or recommended", MbAnswer::Ok};

// Six cases, each named by its NamedCase name through CaseName, cover a read, a send, a refusal
// and a cancel across the two editors.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorHistoryTest,
    ::testing::Values(
        EditorWayOut{"AirspeedRead", Action::ConfigureAirspeedColors, true, {}, true, {kRetrieved},
                     QStringLiteral("Read Airspeed Colors"), kResultSucceeded},
        EditorWayOut{"InclinationRead", Action::SetMagneticInclination, true, {}, true, {kRetrieved},
                     QStringLiteral("Read Magnetic Inclination"), kResultSucceeded},
        EditorWayOut{"AirspeedSent", Action::ConfigureAirspeedColors, false, {}, true,
                     {{"Upload Successful", "Upload of airspeed constants successfully completed.", MbAnswer::Ok}},
                     QStringLiteral("Configure Airspeed Colors"), kResultSucceeded},
        EditorWayOut{"AirspeedRefusedByNewerFirmware", Action::ConfigureAirspeedColors, false,
                     sim::FirmwareVersion{3, 0, 0, 0, 0}, true, {kNewer}, QStringLiteral("Configure Airspeed Colors"),
                     kResultRefused},
        EditorWayOut{"InclinationReadRefusedByNewerFirmware", Action::SetMagneticInclination, true,
                     sim::FirmwareVersion{3, 0, 0, 0, 0}, true, {kNewer}, QStringLiteral("Read Magnetic Inclination"),
                     kResultRefused},
        EditorWayOut{"AirspeedAbandonedAtPleaseConnect", Action::ConfigureAirspeedColors, false, {}, false, {},
                     QStringLiteral("Configure Airspeed Colors"), kResultCanceled}),
    CaseName());

}  // namespace
}  // namespace orvane::test
