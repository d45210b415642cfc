// "Create Firmware Backup" and the backup stage of a transfer job against the
// simulated instruments: every file is checked by the package verifier and
// line by line against the simulator's flash; the section sets of the OEM and
// RMA backups; the chooser; a cancelled, a failed and a retried backup.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "e2e/SimFixture.h"
#include "link/Connection.h"
#include "link/LinkState.h"
#include "oem/LockdownRecord.h"
#include "operations/FirmwareBackup.h"
#include "shell/Catalogue.h"
#include "support/NamedCase.h"
#include "transfer/BackupCreation.h"
#include "transfer/PackageFile.h"
#include "transfer/TransferJob.h"
#include "transfer/VerifyPackage.h"

namespace orvane::test {
namespace {

using Mode = sim::Simulator::Mode;

struct BackupRecord {
  QString marker;
  int type = 0;
  QString name;
  int version = 0;
  int chip = 0;  // as the file counts, from 1
  int start = 0;
  QVector<int> values;     // "N" records
  QList<QByteArray> hex;   // "W" records
};

struct Backup {
  QStringList header;
  QVector<BackupRecord> records;
  QList<int> Types() const {
    QList<int> types;
    for (const BackupRecord& r : records) types << r.type;
    return types;
  }
  const BackupRecord* Find(int type) const {
    for (const BackupRecord& r : records)
      if (r.type == type) return &r;
    return nullptr;
  }
};

// Reads a backup as the program writes it (file version 14), or as much of
// it as a stopped backup left.
Backup ReadBackup(const QString& path) {
  PackageLineReader reader(ReadAll(path));
  Backup b;
  for (int i = 0; i < 3; ++i) b.header << reader.ReadPackageLine();
  while (!reader.AtEnd()) {
    BackupRecord r;
    r.marker = reader.ReadPackageLine();
    r.type = reader.ReadPackageLine().toInt();
    reader.ReadPackageLine();  // load with
    r.name = reader.ReadPackageLine();
    reader.ReadPackageLine();  // overwrite
    if (r.marker == QLatin1String("N")) {
      r.chip = reader.ReadPackageLine().toInt();
      for (int v = 0; v < 4; ++v) r.values << reader.ReadPackageLine().toInt();
    } else {
      r.version = reader.ReadPackageLine().toInt();
      r.chip = reader.ReadPackageLine().toInt();
      r.start = reader.ReadPackageLine().toInt();
      const int count = reader.ReadPackageLine().toInt();
      for (int l = 0; l < count && !reader.AtEnd(); ++l) r.hex << reader.ReadPackageLine().toLatin1();
    }
    b.records << r;
  }
  return b;
}

class BackupTest : public SimFixture {
 protected:
  QString Folder() { return t_.env.appData() + QStringLiteral("backups/"); }

  void SetUp() override { QDir().mkpath(Folder()); }

  // The backup files in the folder, by name, without the checksum files
  // beside the complete ones.
  QStringList Files() {
    QStringList files = QDir(Folder()).entryList(QDir::Files, QDir::Name);
    files.removeIf([](const QString& f) { return f.endsWith(QStringLiteral(".sha256")); });
    return files;
  }

  // Verifies a backup file and compares each block with the device's flash.
  Backup ExpectExactCopy(const QString& path, int device, int productType) {
    VerifyPackageRequest request;
    request.fileName = path;
    request.expectedProductType = productType;
    const PackageCheck check = VerifyPackage(P(), request);
    EXPECT_FALSE(check.error) << check.errorText.toStdString();
    const Backup b = ReadBackup(path);
    EXPECT_EQ(b.header[0], QStringLiteral("14"));
    EXPECT_EQ(b.header[1], QString::number(productType));
    int previousType = -1;
    int lines = 0;
    for (const BackupRecord& r : b.records) {
      EXPECT_LE(previousType, r.type) << "records must come in ascending type order";
      previousType = r.type;
      for (int i = 0; i < r.hex.size(); ++i, ++lines)
        EXPECT_EQ(r.hex[i], Sim().ReadFlash(device, r.chip - 1, r.start + i).toHex())
            << path.toStdString() << " type " << r.type << " block " << r.start + i;
    }
    EXPECT_GT(lines, 0);
    return b;
  }

  // Connects as an action would and runs one job with these inputs; then
  // come the prompts the job is expected to show.
  void RunJob(int type, const TransferJobInputs& inputs, const std::function<void()>& expectPrompts = {}) {
    SelectType(type);
    ExpectConnectPrompt(ProductName(type, kUnknownServoCode));
    if (expectPrompts) expectPrompts();
    ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
    RunTransferJob(P(), inputs);
    ShowProgressWindow(P());
    Disconnect(P(), true, false);
  }
};

// Normal user: one folder, one information box, one file per device, no
// closing message.
struct PresetCase : NamedCase {
  const char* preset;
  int type;
  QList<int> devices;  // product types on the line, then on the bus
  const char* versionText;  // the main window's version box afterwards
};

class BackupPresetTest : public BackupTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(BackupPresetTest, EveryDeviceIsCopiedBlockForBlock) {
  const PresetCase& c = GetParam();
  Start(QString::fromLatin1(c.preset));
  SelectType(c.type);
  ExpectConnectPrompt(ProductName(c.type, kUnknownServoCode));
  Ui().Expect({PromptKind::Folder, {}, c.devices.size() > 1 ? QStringLiteral("your backup files") : QStringLiteral("your backup file"), Folder()});
  Ui().ExpectBox(QStringLiteral("Backup file information"), QStringLiteral("Click \"OK\" to continue"), MbAnswer::Ok);

  EXPECT_TRUE(CreateFirmwareBackup(P()));
  Ui().VerifyAllAnswered();
  const QStringList files = Files();
  ASSERT_EQ(files.size(), c.devices.size()) << files.join(QLatin1Char(' ')).toStdString();
  for (int d = 0; d < c.devices.size(); ++d) {
    const QString prefix = ProductName(c.devices[d], kUnknownServoCode) + QStringLiteral("_sn");
    const auto file = std::find_if(files.begin(), files.end(), [&](const QString& f) { return f.startsWith(prefix); });
    ASSERT_NE(file, files.end()) << prefix.toStdString();
    EXPECT_TRUE(Ui().Boxes().last().contains(*file));
    const Backup b = ExpectExactCopy(Folder() + *file, d, c.devices[d]);
    EXPECT_EQ(b.header[2], QStringLiteral("TYPE=OVERWRITEALL"));
    const BackupRecord* calibration = b.Find(9);
    if (calibration && UsesSectionTypes9And30(c.devices[d])) {
      EXPECT_LT(calibration->version, 0) << "calibration versions are written negated";
    }
  }
  // Same time stamp in every name.
  EXPECT_EQ(files.first().right(28), files.last().right(28));
  const ScriptedUi::ProgressRecord progress = Ui().Progress();
  EXPECT_EQ(progress.opened, c.devices.size());
  EXPECT_EQ(progress.closed, c.devices.size());
  // Each window opens with its device's caption; none is ever an upload's.
  ASSERT_EQ(progress.captions.size(), 2 * c.devices.size());
  for (int d = 0; d < c.devices.size(); ++d) {
    EXPECT_TRUE(progress.captions[2 * d].startsWith(QStringLiteral(" Backup of ") +
                                                    ProductName(c.devices[d]) + QStringLiteral(" S/N ")))
        << progress.captions[2 * d].toStdString();
    EXPECT_EQ(progress.captions[2 * d + 1], progress.captions[2 * d]);
  }
  EXPECT_FALSE(progress.status.isEmpty());
  EXPECT_TRUE(progress.status.last().startsWith(QStringLiteral("Status: Reading Chip ")));
  EXPECT_EQ(progress.lastValue, progress.maximum);
  EXPECT_TRUE(Log().contains("Transfer job succeeded after "));
  EXPECT_EQ(Ui().VersionText(), QString::fromLatin1(c.versionText));
  EXPECT_EQ(SimMode(), Mode::Run);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, BackupPresetTest,
    ::testing::Values(PresetCase{"EfisR4", "efis-r4", 16, {16}, "EFIS-R4 v5.4.0.2 (Serial #41234)\r\nEDC-R4A v2.1.0.4 (Serial #5501)"},
                      PresetCase{"EmsR4", "ems-r4", 3, {3}, "EMS-R4 v3.0.0.7 (Serial #30456)"},
                      // two bus devices, one with a chip of variable block sizes
                      PresetCase{"EfisR4aWithBus", "efis-r4a", 1, {1, 9, 10},
                                 "EFIS-R4A v6.1.0.7 (Serial #52001)\r\nEDC-R4A v2.1.0.4 (Serial #5501)\r\n"
                                 "QBX: Servo v2.3.0.1 (Serial #3101)\r\nQBX: NX-ADAHRS-1 v1.7.0.3 (Serial #7702)"}),
    CaseName());

// The type table may leave a name blank ("45="); such a section still gets a
// name line that the reader does not skip, and the file verifies.
TEST_F(BackupTest, SectionsWithoutATypeNameAreNamedByTheirNumber) {
  Start(QStringLiteral("ems-r4"));
  const QString table = t_.env.appData() + QStringLiteral("sectiontypes.ini");
  QByteArray blankNames;
  for (int type = 0; type <= 150; ++type) blankNames += QByteArray::number(type) + "=\r\n";
  WriteAll(table, blankNames);
  ASSERT_EQ(P().sectionTypes.LoadNames(table), kLoadSuccess);
  TransferJobInputs in;
  in.doBackup = in.backupOnly = true;
  in.bfName = Folder() + QStringLiteral("b.efs");
  RunJob(3, in);
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded);
  const Backup b = ExpectExactCopy(in.bfName, 0, 3);
  ASSERT_FALSE(b.records.isEmpty());
  for (const BackupRecord& r : b.records) EXPECT_EQ(r.name, QString::number(r.type));
}

TEST_F(BackupTest, PowerUserChoosesSectionsAndOverwritesAnOldFile) {
  Start(QStringLiteral("ems-r4"));
  P().settings.powerUserMode = P().settings.powerUserDev = true;
  const QString path = Folder() + QStringLiteral("mine.efs");
  WriteAll(path, "old");
  SelectType(3);
  ExpectConnectPrompt(QStringLiteral("EMS-R4"));
  Ui().Expect({PromptKind::SaveFile, {}, QStringLiteral("*.efs"), path});
  Ui().ExpectBox(QStringLiteral("File exists. Overwrite?"), QStringLiteral("File \"") + path + QStringLiteral("\" exists. Overwrite?"),
                 MbAnswer::Yes);
  // Overwrite box cleared, the first section left out.
  Ui().Expect({PromptKind::ChooseEntries, {}, {}, QStringLiteral("00")});
  Ui().ExpectBox(QStringLiteral("Backup Successful"), QStringLiteral("Backup Successfully Completed"), MbAnswer::Ok);

  EXPECT_TRUE(CreateFirmwareBackup(P()));
  const Backup b = ExpectExactCopy(path, 0, 3);
  EXPECT_EQ(b.header[2], QStringLiteral("TYPE=UPGRADE"));
  const QStringList shown = Ui().ChooserEntries();
  ASSERT_GT(shown.size(), 1);
  EXPECT_EQ(b.records.size(), shown.size() - 1);
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains("User chose backup file: " + path.toUtf8()));
  EXPECT_TRUE(log.contains("Chip #0, Datamap section \"" + shown[0].toUtf8() + "\" (section id #"));
  EXPECT_TRUE(log.contains(", Backup = False"));
  EXPECT_FALSE(QFile::exists(path + kPartialSuffix));
}

TEST_F(BackupTest, PowerUserWhoCancelsTheOnlyBackupGetsNoClosingMessage) {
  Start(QStringLiteral("ems-r4"));
  P().settings.powerUserMode = true;
  SelectType(3);
  ExpectConnectPrompt(QStringLiteral("EMS-R4"));
  Ui().Expect({PromptKind::SaveFile, {}, QStringLiteral("*.efs"), QString()});
  Ui().ExpectBox(QStringLiteral("Cancel backup of EMS-R4?"), QStringLiteral("Do you want to cancel this backup of your EMS-R4 (S/N "),
                 MbAnswer::Yes);
  EXPECT_FALSE(CreateFirmwareBackup(P()));
  EXPECT_EQ(Ui().Progress().opened, 0);
  EXPECT_TRUE(Log().contains("User chose \"cancel\" when asked to choose a file name for the backup"));
  EXPECT_EQ(SimMode(), Mode::Run);
}

TEST_F(BackupTest, NormalUserWhoGivesUpOnTheFolderBacksUpNothing) {
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  Ui().Expect({PromptKind::Folder, {}, QStringLiteral("your backup file"), QString()});
  Ui().ExpectBox(QStringLiteral("Invalid Directory"), QStringLiteral("Do you wish to cancel this operation?"), MbAnswer::Yes);
  EXPECT_FALSE(CreateFirmwareBackup(P()));
  EXPECT_EQ(Ui().Progress().opened, 0);
  EXPECT_TRUE(Files().isEmpty());
  EXPECT_EQ(SimMode(), Mode::Run);
}

// A power user is asked about each device on the bus and may skip one.
TEST_F(BackupTest, PowerUserBacksUpTheChosenBusDevicesOnly) {
  Start(QStringLiteral("efis-r4a"));
  P().settings.powerUserMode = true;
  const QString host = Folder() + QStringLiteral("host.efs");
  const QString adahrs = Folder() + QStringLiteral("adahrs.efs");
  SelectType(1);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4A"));
  Ui().ExpectBox(QStringLiteral("Create backup of EFIS-R4A?"),
                 QStringLiteral("Do you want to create a backup of your EFIS-R4A (S/N 52001)?\r\n\r\nNote: if you back up "
                                "your EFIS, you should back up your autopilot \r\nhardware, and vice-versa."),
                 MbAnswer::Yes);
  Ui().Expect({PromptKind::SaveFile, {}, QStringLiteral("*.efs"), host});
  Ui().ExpectBox(QStringLiteral("Create backup of Servo?"), QStringLiteral("Servo (S/N 3101)"), MbAnswer::No);
  Ui().ExpectBox(QStringLiteral("Create backup of NX-ADAHRS-1?"), QStringLiteral("NX-ADAHRS-1 (S/N 7702)"), MbAnswer::Yes);
  Ui().Expect({PromptKind::SaveFile, {}, QStringLiteral("*.efs"), adahrs});
  Ui().ExpectBox(QStringLiteral("Backup Successful"), QStringLiteral("Backup Successfully Completed"), MbAnswer::Ok);
  EXPECT_TRUE(CreateFirmwareBackup(P()));
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("adahrs.efs"), QStringLiteral("host.efs")}));
  ExpectExactCopy(adahrs, 2, 10);
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains("Backup for QBX #2: " + adahrs.toUtf8()));
  EXPECT_FALSE(log.contains("User chose backup file: ")) << "only a file that exists is logged as chosen";
  EXPECT_EQ(Ui().Progress().captions.last(), QStringLiteral(" Backup of NX-ADAHRS-1 S/N 7702 in progress"));
  EXPECT_EQ(SimMode(), Mode::Run);
}

// The settings backups of the OEM wizard and the RMA desk pick their sections
// by type; the lock and unlock files carry a generated lockdown record.
struct SectionSetCase : NamedCase {
  TransferJobInputs inputs;
  const char* typeLine;
  QList<int> types;
  int lockdownLocks;  // -1: no lockdown record in the file; else whether it locks
};

class SectionSetTest : public BackupTest, public ::testing::WithParamInterface<SectionSetCase> {};

TransferJobInputs Oem(bool lock, bool unlock) {
  TransferJobInputs in;
  in.doBackup = in.backupOnly = in.oemSettingsBackup = true;
  in.oemUserSettings = in.oemChecklists = in.oemUserCalibrations = true;
  in.oemLock = in.oemVersionRecord = lock;
  in.oemUnlock = unlock;
  return in;
}

TransferJobInputs Rma() {
  TransferJobInputs in;
  in.doBackup = in.backupOnly = in.rmaSettingsBackup = true;
  return in;
}

TEST_P(SectionSetTest, TheFileHoldsExactlyTheseTypes) {
  const SectionSetCase& c = GetParam();
  Start(QStringLiteral("efis-r4"));
  P().settings.oemCompanyName = QStringLiteral("ACME AERO");
  P().settings.oemPassword = QStringLiteral("secret");
  P().settings.oemLockFlags = {5, 0, 0, 0};
  TransferJobInputs in = c.inputs;
  in.bfName = Folder() + QStringLiteral("settings.efs");
  RunJob(16, in);
  EXPECT_TRUE(P().transfer.job.out.jobSucceeded);
  const Backup b = ReadBackup(in.bfName);
  EXPECT_EQ(b.header[2], QString::fromLatin1(c.typeLine));
  EXPECT_EQ(b.Types(), c.types);
  const BackupRecord* calibration = b.Find(30);
  if (calibration) {
    EXPECT_GT(calibration->version, 0) << "settings backups keep versions as they are";
  }
  const BackupRecord* lockdown = b.Find(kLockdownSectionType);
  if (c.lockdownLocks < 0) return;
  ASSERT_TRUE(lockdown);
  const LockdownFields fields = ParseLockdownRecord(lockdown->hex.join());
  EXPECT_TRUE(fields.recordCheckValid);
  EXPECT_EQ(fields.Locks(), c.lockdownLocks == 1);
  EXPECT_EQ(fields.passwordCheck, PasswordCheck(QStringLiteral("secret")));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SectionSetTest,
    ::testing::Values(SectionSetCase{"OemRegular", Oem(false, false), "TYPE=SETTINGSBACKUP", {10, 30}, -1},
                      SectionSetCase{"OemLocked", Oem(true, false), "TYPE=SETTINGSBACKUP", {10, 12, 30, 44}, 1},
                      SectionSetCase{"OemUnlock", Oem(false, true), "TYPE=SETTINGSBACKUP", {44}, 0},
                      SectionSetCase{"Rma", Rma(), "TYPE=RMASETTINGSBACKUP", {9, 10, 12, 13, 14, 15, 18, 30, 44}, -1}),
    CaseName());

// A stopped backup never takes the final name: what was read stays as
// "<name>.partial".
TEST_F(BackupTest, ClosingTheWindowCancelsAndKeepsThePartialFile) {
  Start(QStringLiteral("efis-r4"));
  const QString path = Folder() + QStringLiteral("b.efs");
  Ui().CloseProgressWindowAt(40);
  TransferJobInputs in;
  in.doBackup = in.backupOnly = true;
  in.bfName = path;
  RunJob(16, in, [&] {
    Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation canceled"),
                   QStringLiteral("EFIS-R4 serial number 41234: Backup Canceled"), MbAnswer::Ok);
  });
  EXPECT_FALSE(P().transfer.job.out.jobSucceeded);
  EXPECT_TRUE(P().transfer.job.out.stoppedBeforeWriting);
  EXPECT_FALSE(QFile::exists(path));
  int lines = 0;
  for (const BackupRecord& r : ReadBackup(path + kPartialSuffix).records) lines += r.hex.size();
  // The bar moves to a block before the block is asked for: closed at 40,
  // block 40 is never asked for, and 39 blocks were read.
  EXPECT_EQ(lines, 39);
  EXPECT_EQ(P().transfer.partialBackup, path + kPartialSuffix) << "named as the file that stays";
  EXPECT_FALSE(P().transfer.statusLineActive);
  EXPECT_EQ(SimMode(), Mode::Run);
}

TEST_F(BackupTest, InstrumentThatFallsSilentAbortsTheBackup) {
  Start(QStringLiteral("efis-r4"));
  Sim().AddFault({.kind = sim::FaultKind::SilentChip, .from = 30, .packetKind = 'R'});
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  Ui().Expect({PromptKind::Folder, {}, QStringLiteral("your backup file"), Folder()});
  Ui().ExpectBox(QStringLiteral("Backup file information"), QStringLiteral("EFIS-R4_sn41234_backup_"), MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"), QStringLiteral("Error Attempting to read from instrument!"),
                 MbAnswer::Ok);
  EXPECT_FALSE(CreateFirmwareBackup(P()));
  const QStringList files = Files();
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].endsWith(kPartialSuffix));
  EXPECT_FALSE(QDir(P().dataFolder).entryList({QStringLiteral("*_Aborted_Upload_debug*.log")}).isEmpty());
  EXPECT_TRUE(Log().contains("Transfer job stopped after "));
}

TEST_F(BackupTest, FaultyLinkStillGivesAnExactCopy) {
  Start(QStringLiteral("ems-r4"));
  Sim().AddFault({.kind = sim::FaultKind::Nak, .trigger = sim::FaultTrigger::EveryNth, .every = 97, .packetKind = 'R'});
  Sim().AddFault({.kind = sim::FaultKind::MissingAck, .trigger = sim::FaultTrigger::EveryNth, .every = 131, .packetKind = 'R'});
  TransferJobInputs in;
  in.doBackup = in.backupOnly = true;
  in.bfName = Folder() + QStringLiteral("b.efs");
  RunJob(3, in);
  EXPECT_TRUE(P().transfer.job.out.jobSucceeded);
  const int faults = Sim().FaultCount(sim::FaultKind::Nak) + Sim().FaultCount(sim::FaultKind::MissingAck);
  EXPECT_GT(Sim().FaultCount(sim::FaultKind::Nak), 0);
  EXPECT_GT(Sim().FaultCount(sim::FaultKind::MissingAck), 0);
  // Every fault cost one attempt, and every failed attempt was cancelled.
  EXPECT_EQ(P().transfer.retries, faults);
  EXPECT_EQ(Sim().ControlsReceived(kCan), faults);
  ExpectExactCopy(in.bfName, 0, 3);
}

// A USB adapter pulled in the middle of a backup: the port cannot be
// reopened, so the program ends with the fatal box. Until then the progress
// window says it retries; the log names the partial file that stays and is
// archived as an aborted operation's.
TEST_F(BackupTest, PulledAdapterEndsTheProgramAndNamesThePartialFile) {
  Start(QStringLiteral("efis-r4"));
  const QString path = Folder() + QStringLiteral("b.efs");
  const int blocksRead = 25;
  const auto backUpUntilPulled = [&] {
    SelectType(16);
    ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
    Connect(P(), {.newConnection = true, .reporting = true});
    port_->UnplugAfterWrites(blocksRead + 1);  // the last block asked for never comes
    Ui().ExpectBox(QStringLiteral("Fatal Error"),
                   QStringLiteral("Fatal Error: Closed comm port could not be reopened. Please check serial port "
                                  "hardware and try again."),
                   MbAnswer::Ok);
    P().fatalEnd = [this] {
      std::fprintf(stderr, "rates: %s; status: %s; boxes: %s\n",
                   qPrintable(Ui().Progress().rates.join(QLatin1Char('|'))),
                   qPrintable(Ui().StatusLines().join(QLatin1Char('|'))),
                   qPrintable(Ui().Boxes().join(QLatin1Char('|'))));
      std::fflush(nullptr);
      std::_Exit(1);
    };
    TransferJobInputs in;
    in.doBackup = in.backupOnly = true;
    in.bfName = path;
    RunTransferJob(P(), in);
    ShowProgressWindow(P());
  };
  EXPECT_EXIT(backUpUntilPulled(), ::testing::ExitedWithCode(1),
              "rates: Retrying \\. \\. \\. \\(1 of 7\\); "
              "status: [^;]*Driver error\\. Unable to use comm 3; "
              "boxes: [^;]*\\|Fatal Error\\|Fatal Error: Closed comm port could not be reopened");
  EXPECT_FALSE(QFile::exists(path));
  int lines = 0;
  for (const BackupRecord& r : ReadBackup(path + kPartialSuffix).records) lines += r.hex.size();
  EXPECT_EQ(lines, blocksRead);
  const QByteArray partialLine = "Partial backup file left behind: " + (path + kPartialSuffix).toUtf8();
  EXPECT_TRUE(Log().contains(partialLine));
  const QStringList archived = QDir(P().dataFolder).entryList({QStringLiteral("*_Aborted_Upload_debug1.log")});
  ASSERT_EQ(archived.size(), 1);
  EXPECT_TRUE(ReadAll(P().dataFolder + archived[0]).contains(partialLine));
}

// Jobs that stop before a block is read: an upload whose package file is
// missing and a backup file that cannot be created.
struct RefusedCase : NamedCase {
  const char* uploadFile;
  const char* backupFile;
  const char* message;
};

class RefusedJobTest : public BackupTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedJobTest, StopsWithAClearMessage) {
  const RefusedCase& c = GetParam();
  Start(QStringLiteral("ems-r4"));
  TransferJobInputs in;
  in.doBackup = in.backupOnly = QString::fromLatin1(c.uploadFile).isEmpty();
  in.newUploadFileName = QString::fromLatin1(c.uploadFile);
  in.bfName = QString::fromLatin1(c.backupFile);
  RunJob(3, in, [&] {
    Ui().ExpectBox(QStringLiteral("EMS-R4: Operation aborted"), QString::fromLatin1(c.message), MbAnswer::Ok);
  });
  EXPECT_FALSE(P().transfer.job.out.jobSucceeded);
  EXPECT_TRUE(P().transfer.job.out.stoppedBeforeWriting);
  EXPECT_FALSE(P().transfer.jobControl->Programming()) << "a stopped job lets its window close";
  EXPECT_EQ(Ui().Progress().closed, 1);
  EXPECT_EQ(SimMode(), Mode::Run);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, RefusedJobTest,
    ::testing::Values(RefusedCase{"MissingPackage", "/nonexistent/folder/update.efs", "",
                                  "Error opening update file \"/nonexistent/folder/update.efs\": No such file"},
                      RefusedCase{"UnwritableFile", "", "/nonexistent/folder/b.efs",
                                  "Error writing backup file /nonexistent/folder/b.efs: "}),
    CaseName());

// A disk that is full: the stop says so in the system's words, and a file
// that holds no block read is not left behind.
TEST_F(BackupTest, FullDiskIsNamedAndLeavesNoEmptyPartial) {
  Start(QStringLiteral("ems-r4"));
  const QString path = Folder() + QStringLiteral("b.efs");
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path + kPartialSuffix));  // every write: no space
  TransferJobInputs in;
  in.doBackup = in.backupOnly = true;
  in.bfName = path;
  RunJob(3, in, [&] {
    Ui().ExpectBox(QStringLiteral("EMS-R4: Operation aborted"),
                   QStringLiteral("Error writing backup file ") + path + QStringLiteral(": No space left on device"),
                   MbAnswer::Ok);
  });
  EXPECT_FALSE(P().transfer.job.out.jobSucceeded);
  EXPECT_FALSE(QFileInfo(path + kPartialSuffix).isSymLink());
  EXPECT_TRUE(Files().isEmpty()) << Files().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(P().transfer.partialBackup.isEmpty());
}

// Each job has its own cancel flag: a close of one job's window that lands
// after the next job was prepared (a multi-device backup) leaves that job be.
TEST_F(BackupTest, ALateCloseOfOneJobsWindowDoesNotCancelTheNextJob) {
  Start(QStringLiteral("efis-r4"));
  TransferJobInputs in;
  in.doBackup = in.backupOnly = true;
  in.bfName = Folder() + QStringLiteral("first.efs");
  RunJob(16, in);
  ASSERT_TRUE(P().transfer.job.out.jobSucceeded);
  const std::shared_ptr<JobControl> firstJob = P().transfer.jobControl;

  in.bfName = Folder() + QStringLiteral("second.efs");
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  RunTransferJob(P(), in);
  firstJob->Cancel();
  ShowProgressWindow(P());
  Disconnect(P(), true, false);
  EXPECT_TRUE(P().transfer.job.out.jobSucceeded);
  EXPECT_TRUE(QFile::exists(in.bfName));
}

// The speed line: blocks per second over the job so far, and the time left.
TEST_F(BackupTest, SpeedLineShowsRateAndTimeLeft) {
  SetProgressRange(P(), 0, 100);
  clock_.SleepMs(2000);
  SetProgressValue(P(), 20);
  clock_.SleepMs(200);
  SetProgressValue(P(), 21);  // too soon for a new line
  EXPECT_EQ(Ui().Progress().rates, QStringList{QStringLiteral("10.0 blocks/s, 0:08 left")});
}

// A job of two parts, as an upload with verification: 100 blocks written,
// then 100 read back, a read taking twice a write's time on the line. One bar
// over both (300 units) and one time left for the whole job: while writing
// at 10 blocks/s, the writes left and the reads at the pace the writes set;
// once verifying, at first the writes' pace, then the reads' own.
TEST_F(BackupTest, SpeedLineOfAJobInPartsGivesOneTimeLeft) {
  SetProgressPhases(P(), {{QStringLiteral("Writing"), 100, 1}, {QStringLiteral("Verifying"), 100, 2}});
  clock_.SleepMs(2000);
  SetProgressValue(P(), 20);  // 80 + 200 units left at 10 a second
  clock_.SleepMs(8000);
  SetProgressValue(P(), 100);  // 200 left
  NextProgressPhase(P());
  clock_.SleepMs(500);
  SetProgressValue(P(), 1);  // 198 left at the writes' 10 a second: too soon to measure the reads
  clock_.SleepMs(1500);
  SetProgressValue(P(), 20);  // 160 left at 20 a second (10 reads of 2)
  EXPECT_EQ(Ui().Progress().rates, QStringList({QStringLiteral("Writing, then verifying: 10.0 blocks/s, 0:28 left"),
                                                QStringLiteral("Writing, then verifying: 10.0 blocks/s, 0:20 left"),
                                                QStringLiteral("Verifying: 0:20 left"),
                                                QStringLiteral("Verifying: 10.0 blocks/s, 0:08 left")}));
  EXPECT_EQ(Ui().Progress().maximum, 300);
  EXPECT_EQ(Ui().Progress().lastValue, 140);
}

}  // namespace
}  // namespace orvane::test
