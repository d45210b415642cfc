// The upload actions against the simulated instruments: a firmware upgrade
// with and without a backup, packages matched to the devices on the bus and
// refused when they fit none, intermediate firmware first (and the final
// firmware held back when it does not take), and an interrupted upload
// continued from the same action. Each checks the questions, the files and
// the simulated flash.
#include <QDir>
#include <QFile>

#include "e2e/FlashImage.h"
#include "e2e/PlanFixture.h"
#include "history/PgServer.h"
#include "operations/Actions.h"
#include "operations/FirmwareUpload.h"
#include "oem/LockdownRecord.h"
#include "sim/Contents.h"
#include "sim/Packages.h"
#include "support/NamedCase.h"
#include "support/TestPackages.h"

namespace orvane::test {
namespace {

constexpr int kEmsType = 3;
constexpr int kEotKind = 4;

// Takes the manufacturer's locks off the instrument, so that any firmware
// may be loaded onto it.
void Unlock(sim::InstrumentModel& m) {
  for (const sim::DatamapEntry& e : sim::ReadDatamap(m.chips[0], m.flash[0]))
    if (e.type == kLockdownSectionType)
      m.flash[0].replace(e.values[1] * kBlockBytes, e.values[2] * kBlockBytes,
                         sim::LockdownRecord({}, e.values[2] * kBlockBytes));
}

class UploadFlowTest : public PlanTest {
 protected:
  // The instrument switched on (not connected: the action connects).
  void On(const QString& preset, int type, const std::function<void(sim::InstrumentModel&)>& edit = {}) {
    Start(preset, {}, edit);
    model_ = *sim::BuildPreset(preset);
    if (edit) edit(model_);
    SelectType(type);
    name_ = ProductName(type);
  }
  QString Firmware(const QString& file, std::array<int, 4> version, const char* codeByte) {
    return WritePackage(FirmwareFolder() + file, model_,
                        {.edit = [&](Records& r) { FirmwareOnly(r, version, codeByte); }});
  }
  QString FirmwareFolder() const { return t_.env.programFolder() + QStringLiteral("firmware/"); }
  void Configure(const QString& text) {
    QFile config(FirmwareFolder() + QStringLiteral("firmware_config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(("FILE VERSION=3\r\nPROGRAM DISPLAY VERSION=v1.0 (test)\r\n\r\n" + text).toUtf8());
  }
  void ExpectPowerWarning() {
    Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"),
                   QStringLiteral("will not power down"), MbAnswer::Ok);
  }
  void ExpectBackupQuestion(int answer) {
    Ui().ExpectBox(QStringLiteral("Create backup of ") + name_ + QLatin1Char('?'), QStringLiteral("before this upload?"),
                   answer);
  }
  // Power fails at the 41st "W" packet of the package's upload; the flow
  // ends with the boxes of a lost line, and the instrument is then back on.
  void UploadCutByPowerLoss(const QString& package) {
    Sim().AddFault({.kind = sim::FaultKind::PowerLoss, .limit = 1, .from = 40, .packetKind = 'W'});
    ExpectPowerWarning();
    ExpectConnectPrompt(name_);
    ExpectBackupQuestion(MbAnswer::No);
    Ui().ExpectBox(name_ + QStringLiteral(": Operation aborted"), QStringLiteral("has been lost"), MbAnswer::Ok);
    Ui().ExpectBox(QStringLiteral("Upload Failed - Do not disconnect!"), QStringLiteral("Upload failed to ") + name_,
                   MbAnswer::Ok);
    EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package}));
    Ui().VerifyAllAnswered();
    Sim().ClearFaults();
    clock_.nowMs += 10000;
  }
  void ExpectSuccess() {
    Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload Successfully Completed"), MbAnswer::Ok);
  }
  // However the flow ended, the instrument's link is closed: the port back
  // with the search and the window's controls free.
  void ExpectLinkClosed() {
    EXPECT_FALSE(P().link.loaderMode || P().link.linkConnected);
    EXPECT_FALSE(P().mainWindow.busy);
    EXPECT_TRUE(P().link.restartSearch);
  }
  // Every block of the main chip's code section holds the byte.
  bool CodeIs(const char* codeByte, int device = 0) {
    const sim::InstrumentModel& m = device == 0 ? model_ : model_.busDevices[device - 1];
    Records records = InstrumentRecords(m);
    const PackageRecord* code = FindRecord(records, kCodeType);
    if (!code) return false;
    for (int b = 0; b < code->numberOfBlocks; ++b)
      if (Sim().ReadFlash(device, 0, code->startingBlock + b).toHex().toUpper() !=
          QByteArray(codeByte).repeated(kBlockBytes))
        return false;
    return true;
  }
};

// The instrument carries 3.0.0.7 (major, minor, build, revision). The
// version boxes are emptied once firmware of another major, minor or build
// number goes in, and keep their text for a new revision only.
struct UpgradeCase : NamedCase {
  bool backup;
  std::array<int, 4> version = {3, 1, 0, 2};
  bool versionBoxEmptied = true;
};

class UpgradeTest : public UploadFlowTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeTest, UpgradesTheInstrumentAndSaysSo) {
  const UpgradeCase& c = GetParam();
  On(QStringLiteral("ems-r4"), kEmsType);
  const QString package = Firmware(QStringLiteral("ems-new.efs"), c.version, "A1");
  const QString folder = t_.env.appData() + QStringLiteral("backups/");
  ASSERT_TRUE(QDir().mkpath(folder));
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  ExpectBackupQuestion(c.backup ? MbAnswer::Yes : MbAnswer::No);
  if (c.backup) {
    Ui().Expect({PromptKind::Folder, {}, QStringLiteral("your backup file"), folder});
    Ui().ExpectBox(QStringLiteral("Backup file information"), QStringLiteral("The backup file to be stored is"),
                   MbAnswer::Ok);
  }
  ExpectSuccess();
  EXPECT_TRUE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();
  EXPECT_TRUE(CodeIs("A1"));
  // Running again, the instrument names the version it now carries.
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
  const QString carried = QStringLiteral("firmware %1.%2.%3.%4").arg(c.version[0]).arg(c.version[1]).arg(c.version[2]).arg(c.version[3]);
  EXPECT_TRUE(Sim().Describe().contains(carried)) << Sim().Describe().toStdString();
  EXPECT_EQ(Ui().VersionText().isEmpty(), c.versionBoxEmptied) << Ui().VersionText().toStdString();
  const QStringList backups = QDir(folder).entryList({QStringLiteral("*.efs")}, QDir::Files);
  ASSERT_EQ(backups.size(), c.backup ? 1 : 0) << backups.join(' ').toStdString();
  if (c.backup) {
    EXPECT_TRUE(backups[0].startsWith(QStringLiteral("EMS-R4_sn30456_backup_"))) << backups[0].toStdString();
    // The backup holds the firmware from before the upload.
    Records before = InstrumentRecords(model_);
    EXPECT_TRUE(ReadAll(folder + backups[0]).contains(FindRecord(before, kCodeType)->hexLines[0].toLower()));
  }
  EXPECT_FALSE(QFile::exists(UploadStatePath(P())) && ReadUploadState(P()).has_value());
  // A second upgrade in the same run asks no power question again.
  EXPECT_TRUE(P().powerWarningShown);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpgradeTest,
                         ::testing::Values(UpgradeCase{"WithBackup", true}, UpgradeCase{"WithoutBackup", false},
                                           UpgradeCase{"NewRevisionOnly", false, {3, 0, 0, 9}, false}),
                         CaseName());

// A power user's backup before an upload: a file that is there is replaced
// only when the user agrees, and the log says so in this flow's words.
TEST_F(UploadFlowTest, PowerUsersBackupFileIsReplacedOnlyWhenAgreed) {
  On(QStringLiteral("ems-r4"), kEmsType);
  P().settings.powerUserMode = true;
  const QString package = Firmware(QStringLiteral("ems-new.efs"), {3, 1, 0, 2}, "A1");
  const QString backup = t_.env.appData() + QStringLiteral("old.efs");
  WriteAll(backup, "old");
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  ExpectBackupQuestion(MbAnswer::Yes);
  for (const int answer : {MbAnswer::No, MbAnswer::Yes}) {
    Ui().Expect({PromptKind::SaveFile, {}, QStringLiteral("*.efs"), backup});
    Ui().ExpectBox(QStringLiteral("File exists. Overwrite?"), backup, answer);
  }
  ExpectSuccess();
  EXPECT_TRUE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains("User chose to not overwrite existing file"));
  EXPECT_TRUE(log.contains("User chose to overwrite existing file"));
  EXPECT_FALSE(log.contains("overwrite the existing file"));
  EXPECT_NE(ReadAll(backup), "old");
}

// On a bus, a package goes to the device of its type only; a package for a
// device that is not there is refused before anything is written.
TEST_F(UploadFlowTest, APackageGoesToTheBusDeviceOfItsType) {
  On(QStringLiteral("efis-r4a"), 1, Unlock);
  const sim::InstrumentModel servo = model_.busDevices[0];
  const QString package = WritePackage(FirmwareFolder() + QStringLiteral("servo-new.efs"), servo,
                                       {.edit = [](Records& r) { FirmwareOnly(r, {2, 5, 0, 0}, "B2"); }});
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Create backup of EFIS-R4A?"), QStringLiteral("and autopilot hardware"), MbAnswer::No);
  ExpectSuccess();
  EXPECT_TRUE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(CodeIs("B2", 1)) << "the servo took its package";
  Records instrument = InstrumentRecords(model_);
  EXPECT_EQ(Sim().ReadFlash(0, 0, FindRecord(instrument, kCodeType)->startingBlock).toHex().toUpper(),
            FindRecord(instrument, kCodeType)->hexLines[0].toUpper())
      << "the instrument kept its own firmware";
}

// The servo spoils the write of its datamap's first block: the plan was
// right, the device read back through the bus is not. The upload is a
// failure that names the servo, and the servo's flash shows the spoiled
// block, not the plan's.
TEST_F(UploadFlowTest, ABusDeviceThatLostItsIdentityAfterItsUploadIsAFailure) {
  On(QStringLiteral("efis-r4a"), 1, Unlock);
  const sim::InstrumentModel servo = model_.busDevices[0];
  const QString package = WritePackage(FirmwareFolder() + QStringLiteral("servo-new.efs"), servo,
                                       {.edit = [](Records& r) { FirmwareOnly(r, {2, 5, 0, 0}, "B2"); }});
  const int datamap = servo.chips[0].datamapStart;
  Sim().AddFault({.kind = sim::FaultKind::BadWrite, .limit = 1, .device = 1, .chip = 0, .block = datamap});
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Create backup of EFIS-R4A?"), QStringLiteral("and autopilot hardware"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Upload Failed - Instrument needs attention"),
                 QStringLiteral("Servo serial number ") + QString::number(servo.serial) + QStringLiteral(" no longer reports"),
                 MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(Ui().Boxes().join('\n').contains(QStringLiteral("Upload Successful")));
  EXPECT_TRUE(CodeIs("B2", 1)) << "the servo's code was written";
}

TEST_F(UploadFlowTest, APackageForADeviceThatIsNotThereIsRefused) {
  On(QStringLiteral("efis-r4a"), 1, Unlock);
  sim::InstrumentModel adahrs = model_.busDevices[1];
  const QString package = WritePackage(FirmwareFolder() + QStringLiteral("adahrs-other.efs"), adahrs,
                                       {.edit = [](Records& r) {
                                         FirmwareOnly(r, {1, 9, 0, 0}, "C3");
                                         r.push_back({.marker = 'N', .sectionId = 17, .sectionName = "Identity",
                                                      .values = {10 * 16, 555, 0, 0}});
                                       }});
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("NX-ADAHRS-1 S/N & 555 must be connected via QBX"),
                 QStringLiteral("can only be loaded on NX-ADAHRS-1 S/N 555"), MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
}

// An instrument too old for the new firmware gets the intermediate firmware
// first; when that is missing, or is installed but leaves the instrument
// below the version the final firmware needs, the final firmware is not sent
// and the instrument is let go.
struct IntermediateCase : NamedCase {
  bool intermediateThere;
  std::array<int, 4> intermediateVersion;
  const char* failure;  // the box's text; empty when the final firmware goes in
};

class IntermediateTest : public UploadFlowTest, public ::testing::WithParamInterface<IntermediateCase> {};

TEST_P(IntermediateTest, GoesThroughTheIntermediateFirmwareOrStops) {
  const IntermediateCase& c = GetParam();
  On(QStringLiteral("ems-r4"), kEmsType, [](sim::InstrumentModel& m) { SetDatamapEntry(m, 0, 12, {2, 0, 0, 1}); });
  Firmware(QStringLiteral("ems-final.efs"), {4, 0, 0, 1}, "D4");
  if (c.intermediateThere) Firmware(QStringLiteral("ems-mid.efs"), c.intermediateVersion, "E5");
  Configure(QStringLiteral("PRODUCT ID=3\r\nPREQUISITE MAJOR VERSION=3\r\nPREQUISITE FILE=ems-mid.efs\r\n"
                           "NEW FIRMWARE DISPLAY VERSION=4.0.0.1\r\nNEW FIRMWARE FILE=ems-final.efs\r\n"));
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  ExpectBackupQuestion(MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Instrument will be reset"), QStringLiteral("will be reset one or more times"), MbAnswer::Ok);
  const bool installed = QByteArray(c.failure).isEmpty();
  if (installed) {
    ExpectSuccess();
  } else {
    if (!c.intermediateThere)
      Ui().ExpectBox(QStringLiteral("File is corrupt"), QStringLiteral("Reason: Couldn't find file!"), MbAnswer::Ok);
    Ui().ExpectBox(QStringLiteral("Upload Failed"), QString::fromLatin1(c.failure), MbAnswer::Ok);
  }
  EXPECT_EQ(UploadNewFirmware(P(), {.uploadFileName = kLatestFirmware, .autoUpgrade = true}), installed);
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run) << "the instrument runs its firmware";
  EXPECT_EQ(CodeIs("D4"), installed);
  if (!c.intermediateThere) {
    EXPECT_EQ(Sim().PacketsReceived('W'), 0) << "nothing written";
  }
  if (c.intermediateThere && !installed) {
    EXPECT_TRUE(Sim().Describe().contains(QStringLiteral("firmware 2.5.0.1"))) << "the intermediate firmware stays";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntermediateTest,
    ::testing::Values(IntermediateCase{"Installed", true, {3, 2, 0, 1}, ""},
                      IntermediateCase{"Missing", false, {}, "The final firmware was not sent."},
                      IntermediateCase{"StillTooOld", true, {2, 5, 0, 1},
                                       "still has firmware 2.5.0.1 after the intermediate firmware; it needs version 3 "
                                       "or later first.\r\nThe final firmware was not sent."}),
    CaseName());

// An upgrade through intermediate firmware says it has steps: each job's
// window is numbered, and the second changes box does not claim that
// nothing has been written.
TEST_F(UploadFlowTest, AnUpgradeThroughIntermediateFirmwareNumbersItsSteps) {
  On(QStringLiteral("ems-r4"), kEmsType, [](sim::InstrumentModel& m) { SetDatamapEntry(m, 0, 12, {2, 0, 0, 1}); });
  Firmware(QStringLiteral("ems-final.efs"), {4, 0, 0, 1}, "D4");
  Firmware(QStringLiteral("ems-mid.efs"), {3, 2, 0, 1}, "E5");
  Configure(QStringLiteral("PRODUCT ID=3\r\nPREQUISITE MAJOR VERSION=3\r\nPREQUISITE FILE=ems-mid.efs\r\n"
                           "NEW FIRMWARE DISPLAY VERSION=4.0.0.1\r\nNEW FIRMWARE FILE=ems-final.efs\r\n"));
  const QString changes = QStringLiteral("Changes this upload will make");
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  ExpectBackupQuestion(MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Instrument will be reset"), QStringLiteral("will be reset one or more times"), MbAnswer::Ok);
  Ui().ExpectBox(changes,
                 QStringLiteral("Step 1 of 2: intermediate firmware 3.2.0.1. This upload will make these changes. "
                                "Nothing has been written yet."),
                 MbAnswer::Ok);
  Ui().ExpectBox(changes,
                 QStringLiteral("Step 2 of 2: firmware 4.0.0.1. The earlier step has been written; this one will make "
                                "these changes."),
                 MbAnswer::Ok);
  ExpectSuccess();
  EXPECT_TRUE(UploadNewFirmware(P(), {.uploadFileName = kLatestFirmware, .autoUpgrade = true, .showChanges = true}));
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(CodeIs("D4"));
  EXPECT_EQ(Ui().Boxes().filter(QStringLiteral("Nothing has been written yet.")).size(), 1);
  const QStringList captions = Ui().Progress().captions;
  EXPECT_EQ(captions.filter(QStringLiteral(" Step 1 of 2: intermediate firmware 3.2.0.1 - Upload to EMS-R4")).size(),
            1)
      << captions.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(captions.filter(QStringLiteral(" Step 2 of 2: firmware 4.0.0.1 - Upload to EMS-R4")).size(), 1);
}

// Ways out before anything is written: the user cancels at the connection
// prompt, or the package is not there.
TEST_F(UploadFlowTest, EndingBeforeWritingLetsTheInstrumentGo) {
  On(QStringLiteral("ems-r4"), kEmsType);
  ExpectPowerWarning();
  Ui().ExpectBox(name_ + QStringLiteral(" Connected?"), QStringLiteral("powered on"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Please connect ") + name_, QStringLiteral("click \"Cancel\""), MbAnswer::Cancel);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = FirmwareFolder() + QStringLiteral("ems-new.efs")}));
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();

  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("File is corrupt"), QStringLiteral("Reason: Couldn't find file!"), MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = FirmwareFolder() + QStringLiteral("ems-new.efs")}));
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
  EXPECT_EQ(Sim().PacketsReceived('W'), 0) << "nothing written";
}

// Power lost in the middle: the action says not to disconnect; the next
// upload offers to continue, and finishing it leaves the new firmware.
TEST_F(UploadFlowTest, AnInterruptedUploadIsContinuedFromTheAction) {
  On(QStringLiteral("ems-r4"), kEmsType);
  const QString package = Firmware(QStringLiteral("ems-new.efs"), {3, 1, 0, 2}, "F6");
  sim::FaultRule powerLoss;
  QString error;
  ASSERT_TRUE(sim::ParseFaultRule(QStringLiteral("power-loss:packet=W,from=40,limit=1"), powerLoss, error)) << error.toStdString();
  Sim().AddFault(powerLoss);
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  ExpectBackupQuestion(MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("EMS-R4: Operation aborted"), QStringLiteral("has been lost"), MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Upload Failed - Do not disconnect!"), QStringLiteral("Upload failed to EMS-R4"),
                 MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();
  ASSERT_TRUE(ReadUploadState(P()).has_value()) << "the upload is remembered as unfinished";
  EXPECT_FALSE(CodeIs("F6"));

  Sim().ClearFaults();
  clock_.nowMs += 10000;  // the instrument is back on
  Ui().ExpectBox(QStringLiteral("Continue last upload?"), QStringLiteral("Continue last upload?"), MbAnswer::Yes);
  ExpectConnectPrompt(name_);
  ExpectSuccess();
  EXPECT_TRUE(UploadNewFirmware(P(), {}));
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();
  EXPECT_TRUE(CodeIs("F6"));
  EXPECT_FALSE(ReadUploadState(P()).has_value());
}

// Power lost during the intermediate firmware of an upgrade: continuing the
// upload finishes the intermediate firmware only. The closing box says what
// the instrument now runs and that the upgrade is still to be done, and the
// service record names the resumed upload and keeps that message.
TEST_F(UploadFlowTest, AResumedIntermediateFirmwareSaysTheUpgradeIsNotFinished) {
  On(QStringLiteral("ems-r4"), kEmsType, [](sim::InstrumentModel& m) { SetDatamapEntry(m, 0, 12, {2, 0, 0, 1}); });
  Firmware(QStringLiteral("ems-final.efs"), {4, 0, 0, 1}, "D4");
  Firmware(QStringLiteral("ems-mid.efs"), {3, 2, 0, 1}, "E5");
  Configure(QStringLiteral("PRODUCT ID=3\r\nPREQUISITE MAJOR VERSION=3\r\nPREQUISITE FILE=ems-mid.efs\r\n"
                           "NEW FIRMWARE DISPLAY VERSION=4.0.0.1\r\nNEW FIRMWARE FILE=ems-final.efs\r\n"));
  Sim().AddFault({.kind = sim::FaultKind::PowerLoss, .limit = 1, .from = 40, .packetKind = 'W'});
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  ExpectBackupQuestion(MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Instrument will be reset"), QStringLiteral("will be reset one or more times"), MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("EMS-R4: Operation aborted"), QStringLiteral("has been lost"), MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Upload Failed - Do not disconnect!"), QStringLiteral("Upload failed to EMS-R4"),
                 MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Upload Failed"), QStringLiteral("The final firmware was not sent."), MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = kLatestFirmware, .autoUpgrade = true}));
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(ReadUploadState(P()).has_value());

  Sim().ClearFaults();
  clock_.nowMs += 10000;
  Ui().ExpectBox(QStringLiteral("Continue last upload?"), QStringLiteral("Continue last upload?"), MbAnswer::Yes);
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Upgrade not finished"),
                 QStringLiteral("The interrupted upload was completed: EMS-R4 serial number ") +
                     QString::number(model_.serial) +
                     QStringLiteral(" now runs firmware 3.2.0.1, not 4.0.0.1.\r\nRun \"Upgrade to Firmware\" again "
                                    "to install 4.0.0.1."),
                 MbAnswer::Ok);
  EXPECT_TRUE(RunInstrumentAction(P(), Action::UpgradeFirmware));
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();
  EXPECT_TRUE(CodeIs("E5")) << "the intermediate firmware, finished";
  EXPECT_FALSE(ReadUploadState(P()).has_value());
  const TrailSummary& record = P().trail.Last();
  EXPECT_EQ(record.action, QStringLiteral("Upgrade to Firmware (resumed upload)"));
  EXPECT_TRUE(record.lastMessage.contains(QStringLiteral("now runs firmware 3.2.0.1, not 4.0.0.1")))
      << record.lastMessage.toStdString();
}

// Power lost while the servo on the EFIS's bus takes its firmware: the
// continued upload reaches the servo through the EFIS again, and once
// everything is restarted reads the servo back to say what it now runs.
TEST_F(UploadFlowTest, AResumedUploadToABusDeviceReadsTheDeviceBack) {
  On(QStringLiteral("efis-r4a"), 1, Unlock);
  const sim::InstrumentModel servo = model_.busDevices[0];
  const QString package = WritePackage(FirmwareFolder() + QStringLiteral("servo-new.efs"), servo,
                                       {.edit = [](Records& r) { FirmwareOnly(r, {2, 5, 0, 0}, "B2"); }});
  Sim().AddFault({.kind = sim::FaultKind::PowerLoss, .limit = 1, .from = 40, .packetKind = 'W', .device = 1});
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Create backup of EFIS-R4A?"), QStringLiteral("and autopilot hardware"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Servo: Operation aborted"), QStringLiteral("has been lost"), MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Upload Failed - Do not disconnect!"), QStringLiteral("Upload failed to Servo"),
                 MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  ASSERT_TRUE(ReadUploadState(P()).has_value());
  EXPECT_FALSE(CodeIs("B2", 1));

  Sim().ClearFaults();
  clock_.nowMs += 10000;
  const int servoSerial = servo.serial;
  Ui().ExpectBox(QStringLiteral("Continue last upload?"), QStringLiteral("Continue last upload?"), MbAnswer::Yes);
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Upload Successful"),
                 QStringLiteral("Upload Successfully Completed\r\n\r\nServo serial number ") +
                     QString::number(servoSerial) + QStringLiteral(" now runs firmware 2.5.0.0."),
                 MbAnswer::Ok);
  EXPECT_TRUE(UploadNewFirmware(P(), {}));
  Ui().VerifyAllAnswered();
  ExpectLinkClosed();
  EXPECT_TRUE(CodeIs("B2", 1));
  EXPECT_FALSE(ReadUploadState(P()).has_value());
  EXPECT_TRUE(Ui().VersionText().contains(QStringLiteral("QBX: Servo v2.5.0.0"))) << Ui().VersionText().toStdString();
}

// A dry run on an instrument whose last upload is unfinished plans nothing,
// writes nothing and leaves it in its loader (no reset onto half-written
// firmware), whether the unfinished upload was recorded on this port or on
// another; it says how to continue, and the upload then continues it.
TEST_F(UploadFlowTest, ADryRunLeavesAnUnfinishedUploadAsItIs) {
  On(QStringLiteral("ems-r4"), kEmsType);
  const QString package = Firmware(QStringLiteral("ems-new.efs"), {3, 1, 0, 2}, "F6");
  UploadCutByPowerLoss(package);
  const test::Flash halfWritten = ReadFlash(Sim(), P());
  const QString anotherPort = P().dataFolder + QStringLiteral("UploadState7.ini");

  for (const bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere ? "recorded on another port" : "recorded on this port");
    if (elsewhere) {
      ASSERT_TRUE(QFile::rename(UploadStatePath(P()), anotherPort));
    }
    const int writes = Sim().PacketsReceived('W');
    const int resets = Sim().PacketsReceived(kEotKind);
    if (elsewhere) ExpectConnectPrompt(name_);  // found by the instrument's serial number once connected
    Ui().ExpectBox(QStringLiteral("Last upload incomplete"),
                   QStringLiteral("EMS-R4 serial number 30456.\r\n\r\nThe dry run planned nothing, wrote nothing and "
                                  "did not restart the instrument."),
                   MbAnswer::Ok);
    EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package, .dryRun = true}));
    Ui().VerifyAllAnswered();
    EXPECT_EQ(Sim().PacketsReceived('W'), writes);
    EXPECT_EQ(Sim().PacketsReceived(kEotKind), resets);
    ExpectFlash(ReadFlash(Sim(), P()), halfWritten);
    EXPECT_TRUE(FindUnfinishedUpload(P(), kEmsType, 30456)) << "still there for the upload to continue";
    EXPECT_FALSE(P().mainWindow.busy);
  }

  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Continue last upload?"), QStringLiteral("EMS-R4 serial number 30456"), MbAnswer::Yes);
  ExpectSuccess();
  EXPECT_TRUE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(CodeIs("F6"));
  EXPECT_EQ(ReadAll(anotherPort), "Uploading=false\r\n") << "the record where the upload ran is closed";
  EXPECT_FALSE(FindUnfinishedUpload(P(), kEmsType, 30456));
}

// Two workstations of a shop share a service history: bench-1's upload to
// the EMS-R4 is cut off by a power loss; the instrument is then taken to
// bench-2 (its own data folder: no upload state file), which is told where
// the upload was started, with what, and to continue it there. Declined,
// nothing is written and the instrument keeps its loader; taken anyway, the
// upload runs. A shared database that does not answer holds nothing up.
struct ElsewhereCase : NamedCase {
  int answer;  // to "Upload here anyway?"; 0: the shared database does not answer
};

class UnfinishedElsewhereTest : public UploadFlowTest, public ::testing::WithParamInterface<ElsewhereCase> {};

TEST_P(UnfinishedElsewhereTest, TheOtherWorkstationIsNamedWhenTheInstrumentConnects) {
  const ElsewhereCase& c = GetParam();
  PgServer server;
  if (!server.Missing().isEmpty()) GTEST_SKIP() << server.Missing().toStdString();
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  On(QStringLiteral("ems-r4"), kEmsType);
  const QString package = Firmware(QStringLiteral("EMS-R4_3.1.0.2.efs"), {3, 1, 0, 2}, "F6");
  P().site.historyDatabase = server.Address();
  P().workstation = QStringLiteral("bench-1");
  UploadCutByPowerLoss(package);
  const test::Flash halfWritten = ReadFlash(Sim(), P());

  // At bench-2.
  ASSERT_TRUE(QFile::remove(UploadStatePath(P())));
  P().workstation = QStringLiteral("bench-2");
  std::unique_ptr<SilentListener> silent;
  if (c.answer == 0) {
    silent = std::make_unique<SilentListener>();
    P().site.historyDatabase = silent->Address();
  }
  const int writes = Sim().PacketsReceived('W');
  ExpectConnectPrompt(name_);
  if (c.answer != 0)
    Ui().ExpectBox(QStringLiteral("Upload unfinished on another workstation"),
                   QStringLiteral("WARNING: The last upload to EMS-R4 serial number 30456 did not complete.\r\nIt was "
                                  "started on workstation bench-1 at ") +
                       QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                   c.answer);
  if (c.answer != MbAnswer::No) {
    ExpectBackupQuestion(MbAnswer::No);
    // The datamap, written first, already names the new version.
    Ui().ExpectBox(QStringLiteral("Re-upload 3.1.0.2 firmware?"), QStringLiteral("again?"), MbAnswer::Yes);
    ExpectSuccess();
  }
  EXPECT_EQ(UploadNewFirmware(P(), {.uploadFileName = package}), c.answer != MbAnswer::No);
  Ui().VerifyAllAnswered();
  if (c.answer != 0) {
    const QString told = Ui().Boxes().filter(QStringLiteral("bench-1")).value(0);
    EXPECT_TRUE(told.contains(QStringLiteral(" with EMS-R4_3.1.0.2.efs.\r\nThat workstation holds its plan: continue "
                                             "the upload there.")))
        << told.toStdString();
  }
  // Uploaded here anyway, the upload runs; what it keeps of the half-written
  // sections is what the warning is about.
  EXPECT_EQ(Sim().PacketsReceived('W') > writes, c.answer != MbAnswer::No);
  if (c.answer == MbAnswer::No) {
    ExpectFlash(ReadFlash(Sim(), P()), halfWritten);
    EXPECT_EQ(SimMode(), sim::Simulator::Mode::Loader) << "not restarted onto half-written firmware";
  }
  ExpectLinkClosed();
}

INSTANTIATE_TEST_SUITE_P(Cases, UnfinishedElsewhereTest,
                         ::testing::Values(ElsewhereCase{"ContinuedThere", MbAnswer::No},
                                           ElsewhereCase{"UploadedHereAnyway", MbAnswer::Yes},
                                           ElsewhereCase{"SharedHistoryDoesNotAnswer", 0}),
                         CaseName());

// The package is read again when the job plans it, after the backup question
// (and maybe a long backup): a file replaced in between is refused, as not
// the bytes that were verified, and nothing is written.
TEST_F(UploadFlowTest, APackageReplacedAfterVerificationIsNotPlanned) {
  On(QStringLiteral("ems-r4"), kEmsType);
  const QString package = Firmware(QStringLiteral("ems-new.efs"), {3, 1, 0, 2}, "F6");
  const QByteArray replacement = ReadAll(Firmware(QStringLiteral("ems-other.efs"), {3, 1, 0, 3}, "F7"));
  int shown = 0;
  // The third box is the backup question, after the verification.
  Ui().WhileBoxShown([&] {
    if (++shown == 3) WriteAll(package, replacement);
  });
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  ExpectBackupQuestion(MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("EMS-R4: Operation aborted"),
                 QStringLiteral("\"") + package + QStringLiteral("\" has changed since it was verified. Nothing was written."),
                 MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  Ui().WhileBoxShown({});
  ExpectLinkClosed();
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);
  ExpectFlash(ReadFlash(Sim(), P()), model_.flash);
  EXPECT_FALSE(ReadUploadState(P()));
}

// The manufacturer's settings file that the firmware package asks for is
// verified when it is chosen, and loaded after the firmware, maybe minutes
// later: replaced in between (here while the developer's "File ready for
// upload" box of the firmware is shown), it is refused as not the bytes that
// were verified, and nothing of it is written.
TEST_F(UploadFlowTest, AnOemSettingsFileReplacedAfterVerificationIsNotLoaded) {
  On(QStringLiteral("efis-r4a"), 1);
  P().settings.powerUserDev = true;
  const QString package = WritePackage(FirmwareFolder() + QStringLiteral("efis.efs"), model_,
                                       {.edit = [](Records& r) { KeepOnly(r, {12, 44}); }});
  const auto oemPackage = [&](const char* password) {
    return WritePackage(t_.env.appData() + QStringLiteral("oem-%1.efs").arg(QLatin1String(password)), model_,
                        {.typeLine = kTypeSettingsBackup, .edit = [&](Records& r) {
                           KeepOnly(r, {12, 44});
                           const QByteArray record = sim::LockdownRecord(
                               sim::LockdownContents{.password = password, .serialText = "52001"}, kBlockBytes);
                           FindRecord(r, 44)->hexLines = {record.toHex().toUpper()};
                         }});
  };
  const QString oemFile = oemPackage("n123ov");
  const QByteArray replacement = ReadAll(oemPackage("other"));
  test::Flash firmwareWritten;
  int shown = 0;
  // The fifth box is "File ready for upload" of the firmware, after the
  // settings file was verified; the sixth the refusal of that file.
  Ui().WhileBoxShown([&] {
    if (++shown == 5) WriteAll(oemFile, replacement);
    if (shown == 6) firmwareWritten = ReadFlash(Sim(), P());
  });
  ExpectPowerWarning();
  ExpectConnectPrompt(name_);
  ExpectBackupQuestion(MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Do you have a matching manufacturer-approved settings file?"),
                 QStringLiteral("Have you downloaded this file?"), MbAnswer::Yes);
  Ui().Expect({PromptKind::OpenFile, {}, QStringLiteral("OEM Settings File (*.efs)"), oemFile});
  Ui().ExpectBox(QStringLiteral("File ready for upload"), QStringLiteral("has been prepared"), MbAnswer::Ok);
  // Refused where it is loaded after the firmware, and again after the
  // restart, where it would be loaded once more.
  for (int load = 0; load < 2; ++load)
    Ui().ExpectBox(QStringLiteral("EFIS-R4A: Operation aborted"),
                   QStringLiteral("\"") + oemFile + QStringLiteral("\" has changed since it was verified. Nothing was written."),
                   MbAnswer::Ok);
  EXPECT_FALSE(UploadNewFirmware(P(), {.uploadFileName = package}));
  Ui().VerifyAllAnswered();
  Ui().WhileBoxShown({});
  ASSERT_FALSE(firmwareWritten.empty());
  ExpectFlash(ReadFlash(Sim(), P()), firmwareWritten);
  EXPECT_FALSE(Ui().Boxes().join('\n').contains(QStringLiteral("Upload Successful")));
}

}  // namespace
}  // namespace orvane::test
