// Damaged packages against the simulated instrument: a backup the program
// wrote, then cut, shortened or edited, is refused before anything is
// written (the whole flash compared with the flash before); the checksum file
// beside every backup; a full restore that a power user loads past the
// question is reported as the failure it is; offline verification.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "device/Datamap.h"
#include "e2e/FlashImage.h"
#include "e2e/PlanFixture.h"
#include "operations/FirmwareBackup.h"
#include "operations/FirmwareUpload.h"
#include "support/NamedCase.h"
#include "transfer/PackageFile.h"
#include "transfer/VerifyPackage.h"

namespace orvane::test {
namespace {

constexpr int kEfisType = 16;
const QString kPreset = QStringLiteral("efis-r4");

// The preset's backup, record by record (worked out from its datamap): the
// first record (type 1, 2048 blocks) fills lines 4 to 2060; the last three
// records are type 34 ("N", lines 4308-4317), type 35 ("N", 4318-4327) and
// type 44 (one block, 4328-4337).
constexpr int kFirstRecordEnds = 2060;
constexpr int kBackupLines = 4337;

QList<QByteArray> Lines(const QByteArray& content) { return content.split('\n'); }

QByteArray Head(const QByteArray& content, int lines) {
  QList<QByteArray> all = Lines(content);
  return all.mid(0, lines).join('\n') + '\n';
}

void Write(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

class PackageSafetyTest : public PlanTest {
 protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(Folder())); }
  QString Folder() { return t_.env.appData() + QStringLiteral("backups/"); }

  // Switches the preset on and chooses its product.
  void SwitchOn(const sim::SimOptions& options = {}) {
    Start(kPreset, options);
    model_ = *sim::BuildPreset(kPreset);
    SelectType(kEfisType);
    name_ = ProductName(kEfisType);
  }
  // Switches the preset on and backs it up with the backup action.
  QString Backup() {
    SwitchOn();
    ExpectConnectPrompt(name_);
    Ui().ExpectBox(QStringLiteral("Backup file information"), QStringLiteral("Click \"OK\" to continue"), MbAnswer::Ok);
    QStringList written;
    EXPECT_TRUE(CreateFirmwareBackup(P(), Folder(), &written));
    Ui().VerifyAllAnswered();
    return written.value(0);
  }

  // Every block of every chip of the instrument on the line.
  test::Flash WholeFlash() {
    test::Flash flash;
    for (size_t c = 0; c < model_.chips.size(); ++c) {
      QByteArray chip;
      for (int b = 0; model_.chips[c].present && b < model_.chips[c].blockCount; ++b)
        chip += Sim().ReadFlash(0, int(c), b);
      flash.push_back(chip);
    }
    return flash;
  }

  // The upload action with the package: the questions up to the connection,
  // then those the case expects.
  bool Upload(const QString& package, const std::function<void()>& expectations, const QString& backupFolder = {}) {
    clock_.nowMs += 10000;  // the instrument is back in its run mode
    if (!P().powerWarningShown)  // once a run
      Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"),
                     QStringLiteral("will not power down"), MbAnswer::Ok);
    ExpectConnectPrompt(name_);
    expectations();
    return UploadNewFirmware(P(), {.uploadFileName = package, .backupFolder = backupFolder});
  }
  // A yes is followed by the power user's save dialog (given a file) or the
  // normal user's notice.
  void ExpectBackupQuestion(int answer = MbAnswer::No, const QString& file = {}) {
    Ui().ExpectBox(QStringLiteral("Create backup of ") + name_ + QLatin1Char('?'), QStringLiteral("before this upload?"),
                   answer);
    if (answer == MbAnswer::Yes && !file.isEmpty()) Ui().Expect({PromptKind::SaveFile, {}, QStringLiteral("*.efs"), file});
    if (answer == MbAnswer::Yes && file.isEmpty())
      Ui().ExpectBox(QStringLiteral("Backup file information"), QStringLiteral("Click \"OK\" to continue"), MbAnswer::Ok);
  }
};

// A damaged copy of the backup and how the upload refuses it.
struct DamageCase : NamedCase {
  std::function<QByteArray(const QByteArray&)> damage;
  bool inPlace;  // the backup itself damaged, its checksum file beside it; else a copy under a new name
  bool refusedByVerifier;  // "File is corrupt" before any question; else the job stops before writing
  QStringList fragments;   // in the refusal's text
};

const QString kChanged = QStringLiteral("changed or cut since it was written");

QByteArray EditOneDigit(const QByteArray& content) {
  QList<QByteArray> lines = Lines(content);
  QByteArray& hex = lines[kFirstRecordEnds - 1];  // the first record's last block
  hex[10] = hex[10] == '0' ? '1' : '0';
  return lines.join('\n');
}

class DamagedPackageTest : public PackageSafetyTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPackageTest, IsRefusedBeforeAnythingIsWritten) {
  const DamageCase& c = GetParam();
  const QString backup = Backup();
  ASSERT_FALSE(backup.isEmpty());
  const QByteArray content = ReadAll(backup);
  ASSERT_EQ(Lines(content).size(), kBackupLines + 1) << "the preset's backup changed; the cases need working out again";
  ASSERT_EQ(Lines(content)[kFirstRecordEnds].trimmed(), "W") << "a record begins after the first";
  const QString damaged = c.inPlace ? backup : Folder() + QStringLiteral("damaged.efs");
  Write(damaged, c.damage(content));
  const test::Flash before = WholeFlash();

  EXPECT_FALSE(Upload(damaged, [&] {
    if (!c.refusedByVerifier) ExpectBackupQuestion();
    Ui().ExpectBox(c.refusedByVerifier ? QStringLiteral("File is corrupt") : name_ + QStringLiteral(": Operation aborted"),
                   c.fragments.first(), MbAnswer::Ok);
  }));
  Ui().VerifyAllAnswered();
  for (const QString& fragment : c.fragments)
    EXPECT_TRUE(Ui().Boxes().join('\n').contains(fragment)) << fragment.toStdString();
  EXPECT_FALSE(Ui().Boxes().join('\n').contains(QStringLiteral("Upload Successful")));
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);
  EXPECT_TRUE(WholeFlash() == before) << "the flash changed";
  EXPECT_FALSE(P().link.linkConnected) << "the port is given back";
}

const QString kNoVersion = QStringLiteral("the firmware version entry (section type 12)");
const QString kNoIdentity = QStringLiteral("the product type and serial number entry (section type 17)");
const QString kNoLockdown = QStringLiteral("section type 44 (Lockdown Record), which the instrument holds now");
const QString kNoEdcIdentity = QStringLiteral("section type 35 (EDC Identity), which the instrument holds now");

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPackageTest,
    ::testing::Values(
        // As the fault was seen: the first half copied under a new name.
        DamageCase{"CutToHalfAtARecord", [](const QByteArray& b) { return Head(b, kFirstRecordEnds); }, false, false,
                   {kNoVersion, kNoIdentity, kNoLockdown, QStringLiteral("section type 2 (PSoC2 Firmware)"),
                    QStringLiteral("Nothing has been written.")}},
        DamageCase{"Shortened10Lines", [](const QByteArray& b) { return Head(b, kBackupLines - 10); }, false, false,
                   {kNoLockdown}},
        DamageCase{"Shortened20Lines", [](const QByteArray& b) { return Head(b, kBackupLines - 20); }, false, false,
                   {kNoEdcIdentity, kNoLockdown}},
        DamageCase{"CutInPlace", [](const QByteArray& b) { return Head(b, kFirstRecordEnds); }, true, true, {kChanged}},
        DamageCase{"ShortenedInPlace", [](const QByteArray& b) { return Head(b, kBackupLines - 10); }, true, true,
                   {kChanged}},
        DamageCase{"OneDigitEdited", EditOneDigit, true, true, {kChanged}}),
    CaseName());

// A backup with a long tail of zero bytes (sparse here: it takes no disk) is
// refused by its size before it is read, at verification and at planning
// (a file that grew after it was verified), with both sizes; nothing is
// written.
TEST_F(PackageSafetyTest, PackageLargerThanAnyFlashCouldNeedIsRefusedUnread) {
  const QString backup = Backup();
  const QString padded = Folder() + QStringLiteral("padded.efs");
  ASSERT_TRUE(QFile::copy(backup, padded));
  ASSERT_TRUE(QFile::resize(padded, qint64(117440512) + 1));
  const test::Flash before = WholeFlash();
  const QString sizes = QStringLiteral("This file is too large to be a firmware package: it holds 117440513 bytes, and the "
                                       "whole flash of any instrument needs no more than 117440512 bytes in a package.");
  EXPECT_FALSE(Upload(padded, [&] { Ui().ExpectBox(QStringLiteral("File is corrupt"), sizes, MbAnswer::Ok); }));
  Ui().VerifyAllAnswered();

  clock_.nowMs += 10000;
  ExpectConnectPrompt(name_);
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  ExpectStop(sizes);
  EXPECT_FALSE(Plan(padded));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);
  EXPECT_TRUE(WholeFlash() == before) << "the flash changed";
}

// The checksum file is the one sha256sum writes and reads; the backup
// verifies with it, an edited copy does not, and without it the file is
// checked as before.
TEST_F(PackageSafetyTest, EveryBackupHasAChecksumFileThatSha256sumReads) {
  const QString backup = Backup();
  ASSERT_FALSE(backup.isEmpty());
  const QString name = QFileInfo(backup).fileName();
  EXPECT_EQ(QDir(Folder()).entryList(QDir::Files, QDir::Name), QStringList({name, name + QStringLiteral(".sha256")}));
  const QByteArray digest = QCryptographicHash::hash(ReadAll(backup), QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(ReadAll(backup + QStringLiteral(".sha256")), digest + "  " + name.toUtf8() + "\n");
  const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
  if (!sha256sum.isEmpty()) {
    QProcess check;
    check.setWorkingDirectory(Folder());
    check.start(sha256sum, {QStringLiteral("-c"), name + QStringLiteral(".sha256")});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    EXPECT_EQ(check.readAllStandardOutput(), name.toUtf8() + ": OK\n");
  }

  VerifyPackageRequest request{.fileName = backup, .expectedProductType = kEfisType, .offline = true};
  EXPECT_FALSE(VerifyPackage(P(), request).error);
  Write(backup, EditOneDigit(ReadAll(backup)));
  const PackageCheck edited = VerifyPackage(P(), request);
  EXPECT_TRUE(edited.error);
  EXPECT_TRUE(edited.errorText.contains(kChanged)) << edited.errorText.toStdString();
  ASSERT_TRUE(QFile::remove(backup + QStringLiteral(".sha256")));
  EXPECT_FALSE(VerifyPackage(P(), request).error) << "a hex digit changed is still a well-formed package";
}

// A power user may load an incomplete full restore after an explicit
// question; "No" writes nothing, "Yes" writes it, and the instrument that no
// longer says what it is ends the upload as a failure, not a success.
TEST_F(PackageSafetyTest, PowerUserIsAskedAndTheLostIdentityIsAFailure) {
  const QString backup = Backup();
  ASSERT_FALSE(backup.isEmpty());
  const QString cut = Folder() + QStringLiteral("cut.efs");
  Write(cut, Head(ReadAll(backup), kFirstRecordEnds));
  P().settings.powerUserMode = true;
  const test::Flash before = WholeFlash();

  EXPECT_FALSE(Upload(cut, [&] {
    ExpectBackupQuestion();
    Ui().ExpectBox(QStringLiteral("Are you SURE?"), kNoIdentity, MbAnswer::No);
    Ui().ExpectBox(name_ + QStringLiteral(": Operation canceled"), QStringLiteral("Upload Canceled"), MbAnswer::Ok);
  }));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(Ui().Boxes().filter(QStringLiteral("Are you SURE you want to load it anyway?")).size(), 1);
  EXPECT_TRUE(WholeFlash() == before) << "the flash changed";

  EXPECT_FALSE(Upload(cut, [&] {
    ExpectBackupQuestion();
    Ui().ExpectBox(QStringLiteral("Are you SURE?"), kNoIdentity, MbAnswer::Yes);
    Ui().ExpectBox(QStringLiteral("Are you SURE?"), QStringLiteral("- serial number: 41234 -> none"), MbAnswer::Yes);
    Ui().ExpectBox(QStringLiteral("Upload Failed - Instrument needs attention"),
                   QStringLiteral("no longer reports a product type, a serial number, a firmware version"), MbAnswer::Ok);
  }));
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(Ui().Boxes().join('\n').contains(QStringLiteral("Upload Successful")));
  EXPECT_GT(Sim().PacketsReceived('W'), 0);
  EXPECT_FALSE(P().link.linkConnected);

  // The next connection finds what the check said: no identity left.
  clock_.nowMs += 10000;
  ExpectConnectPrompt(name_);
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  EXPECT_EQ(MissingIdentity(P().link.chips),
            QStringList({QStringLiteral("a product type"), QStringLiteral("a serial number"),
                         QStringLiteral("a firmware version")}));
  Disconnect(P(), true, false);
}

// What the instrument will hold after an upload, judged before the first
// write: each package against the efis-r4 preset (EFIS-R4, S/N 41234, version
// 5.4.0.2 in entry 12 on chip 1, whose datamap starts at block 8), the whole
// flash after compared with the flash before or with the flash worked out by
// hand.
struct IdentityCase : NamedCase {
  QString typeLine;
  std::function<void(Records&)> edit;
  bool powerUser;
  QList<Box> boxes;  // after the connection's question, in order
  bool succeeds;
  std::function<void(test::Flash&)> change;  // what the flash must have gained; none: as before
  bool spoilDatamap = false;  // the instrument spoils the write of chip 1's first datamap block
  bool restartLost = false;   // chip 1 does not answer the EOT of the final disconnection
};

constexpr int kMainDatamap = 8;
const Box kFileIsCorrupt{"File is corrupt", "", MbAnswer::Ok};
const Box kNoBackup{"Create backup of EFIS-R4?", "before this upload?", MbAnswer::No};
const Box kSuccess{"Upload Successful", "Upload Successfully Completed", MbAnswer::Ok};

Box Refused(const char* fragment) { return {"EFIS-R4: Operation aborted", fragment, MbAnswer::Ok}; }
Box Corrupt(const char* fragment) { return {"File is corrupt", fragment, MbAnswer::Ok}; }

// The entry of the type as a record of blocks.
void AsBlocks(Records& r, int type, int blocks) {
  KeepOnly(r, {type});
  PackageRecord& record = *FindRecord(r, type);
  record.marker = 'W';
  record.versionNumber = 0;
  record.startingBlock = 0;
  FillLines(record, "00", blocks);
}
// Only the identity record, naming product type 1 (EFIS-R4A) with the same serial number.
void OtherProductType(Records& r) {
  KeepOnly(r, {17});
  FindRecord(r, 17)->values[0] = 1 * 16;
}
void NewerVersion(Records& r) {
  KeepOnly(r, {12});
  SetVersionRecord(r, 5, 5, 0, 0, 1);
}
void NewerVersionEntry(test::Flash& f) {
  for (const auto& [field, value] : {std::pair{1, 5}, {2, 5}, {3, 0}, {4, 1}})
    PutEntryValue(f, 0, kMainDatamap, 12, field, value);
}

class IdentityGuardTest : public PackageSafetyTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityGuardTest, KeepsWhatTheInstrumentIs) {
  const IdentityCase& c = GetParam();
  SwitchOn();
  if (c.spoilDatamap)
    Sim().AddFault({.kind = sim::FaultKind::BadWrite, .limit = 1, .device = 0, .chip = 0, .block = kMainDatamap});
  if (c.restartLost) Sim().AddFault({.kind = sim::FaultKind::SilentChip, .packetKind = 4, .device = 0, .chip = 0});
  P().settings.powerUserMode = c.powerUser;
  const QString package = WritePackage(Folder() + QStringLiteral("package.efs"), model_,
                                       {.typeLine = c.typeLine, .edit = c.edit});
  const test::Flash before = WholeFlash();

  EXPECT_EQ(Upload(package, [&] { ExpectBoxes(c.boxes); }, Folder()), c.succeeds);
  Ui().VerifyAllAnswered();
  // A backup made before the upload is named with the way to load it.
  if (c.spoilDatamap) {
    EXPECT_TRUE(Ui().Boxes().join('\n').contains(QStringLiteral("The backup made before this upload is ") + Folder() +
                                                  QStringLiteral("EFIS-R4_sn41234_backup_")));
  }
  test::Flash expected = before;
  if (c.change) c.change(expected);
  if (c.spoilDatamap)
    for (int i = 0; i < 8; ++i) expected[0][kMainDatamap * kBlockBytes + i] ^= char(0xFF);
  ExpectFlash(WholeFlash(), expected);
  if (!c.change) {
    EXPECT_EQ(Sim().PacketsReceived('W'), 0);
  }
  EXPECT_EQ(Ui().Boxes().join('\n').contains(QStringLiteral("Upload Successful")), c.succeeds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityGuardTest,
    ::testing::Values(
        // An entry of values given as blocks: refused before any question.
        IdentityCase{"EmptyW17", kTypeUpgrade, [](Records& r) { AsBlocks(r, 17, 0); }, false,
                     {Corrupt("Section 17 (Unit Identity) holds values, not blocks")}, false},
        IdentityCase{"W12Version", kTypeUpgrade, [](Records& r) { AsBlocks(r, 12, 0); }, false,
                     {Corrupt("Section 12 (Firmware Version) holds values, not blocks")}, false},
        IdentityCase{"ZeroBlockInW17", kTypeUpgrade, [](Records& r) { AsBlocks(r, 17, 1); }, true,
                     {Corrupt("holds values, not blocks")}, false},
        // The instrument's own complete backup with its identity on a chip it lacks.
        IdentityCase{"N17OnMissingChip", kTypeOverwriteAll, [](Records& r) { FindRecord(r, 17)->whichChip = 6; },
                     false, {Corrupt("on chip #6, which the instrument does not have")}, false},
        // ... with the PSoC2 calibration table (type 6) of chip 2 put on chip 3.
        IdentityCase{"CalibrationMovedToChip3", kTypeOverwriteAll, [](Records& r) { FindRecord(r, 6, 2)->whichChip = 3; },
                     false, {kNoBackup, Refused("section type 6 (PSoC2 Calibration Table), which the instrument holds now on chip #2")},
                     false},
        // A product type no rule judges: refused; a power user is asked.
        IdentityCase{"OtherProductType", kTypeUpgrade, OtherProductType, false,
                     {kNoBackup, Refused("- product type: EFIS-R4 -> EFIS-R4A")}, false},
        IdentityCase{"OtherProductTypePowerUserNo", kTypeUpgrade, OtherProductType, true,
                     {kNoBackup, {"Are you SURE?", "- product type: EFIS-R4 -> EFIS-R4A", MbAnswer::No},
                      {"EFIS-R4: Operation canceled", "Upload Canceled", MbAnswer::Ok}},
                     false},
        IdentityCase{"OtherProductTypePowerUserYes", kTypeUpgrade, OtherProductType, true,
                     {kNoBackup, {"Are you SURE?", "- product type: EFIS-R4 -> EFIS-R4A", MbAnswer::Yes}, kSuccess}, true,
                     [](test::Flash& f) { PutEntryValue(f, 0, kMainDatamap, 17, 1, 1 * 16); }},
        // A newer version by the version rules: written.
        IdentityCase{"NewerVersion", kTypeUpgrade, NewerVersion, false, {kNoBackup, kSuccess}, true, NewerVersionEntry},
        // The same upload, but the instrument spoils its datamap while it is
        // written: the plan was right, the instrument read back is not.
        IdentityCase{"NewerVersionDatamapSpoiled", kTypeUpgrade, NewerVersion, false,
                     {{"Create backup of EFIS-R4?", "before this upload?", MbAnswer::Yes},
                      {"Backup file information", "EFIS-R4_sn41234_backup_", MbAnswer::Ok},
                      {"Upload Failed - Instrument needs attention",
                       "no longer reports a product type, a serial number, a firmware version", MbAnswer::Ok}},
                     false, NewerVersionEntry, true},
        // Written and read back, but the line is lost before the restart:
        // what was verified is said, not a success.
        IdentityCase{"NewerVersionRestartNotConfirmed", kTypeUpgrade, NewerVersion, false,
                     {kNoBackup,
                      {"Disconnect not successful", "was lost before it could be instructed to reset.", MbAnswer::Ok},
                      {"Upload written - restart not confirmed",
                       "Every block of the upload to EFIS-R4 serial number 41234 was written. Its datamap, read back "
                       "before the disconnection, names firmware 5.5.0.1 and serial number 41234.\r\n\r\nThe "
                       "instrument did not confirm its restart",
                       MbAnswer::Ok}},
                     false, NewerVersionEntry, false, true}),
    CaseName());

// The damage as a power user can still do it, past both questions: an
// identity entry with no product type and another serial number. The backup
// the upload made first is named with the way to load it, and the power user
// loads it onto the instrument that now reports no product type.
TEST_F(PackageSafetyTest, PowerUserRestoresAnInstrumentThatLostItsProductType) {
  SwitchOn();
  P().settings.powerUserMode = true;
  const test::Flash original = WholeFlash();
  const QString damaging = WritePackage(Folder() + QStringLiteral("damaging.efs"), model_, {.edit = [](Records& r) {
                                          KeepOnly(r, {17});
                                          FindRecord(r, 17)->values = {0, 3000, 0, 0};
                                        }});
  const QString backup = Folder() + QStringLiteral("before.efs");
  EXPECT_FALSE(Upload(damaging, [&] {
    ExpectBackupQuestion(MbAnswer::Yes, backup);
    Ui().ExpectBox(QStringLiteral("Change EFIS-R4 Serial Number?"), QStringLiteral("(S/N would change from 41234 to 3000)"),
                   MbAnswer::Yes);
    Ui().ExpectBox(QStringLiteral("Are you SURE?"), QStringLiteral("- product type: EFIS-R4 -> none"), MbAnswer::Yes);
    Ui().ExpectBox(QStringLiteral("Upload Failed - Instrument needs attention"),
                   QStringLiteral("Load the backup made before this upload, ") + backup, MbAnswer::Ok);
  }));
  Ui().VerifyAllAnswered();

  EXPECT_TRUE(Upload(backup, [&] {
    Ui().ExpectBox(QStringLiteral("Are you SURE?"), QStringLiteral("reports no product type this program knows"),
                   MbAnswer::Yes);
    ExpectBackupQuestion();
    Ui().ExpectBox(QStringLiteral("Change EFIS-R4 Serial Number?"), QStringLiteral("(S/N would change from 3000 to 41234)"),
                   MbAnswer::Yes);
    Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload Successfully Completed"), MbAnswer::Ok);
  }));
  Ui().VerifyAllAnswered();
  ExpectFlash(WholeFlash(), original);
}

// Without an instrument the version a settings backup names cannot be
// matched: the check is named as skipped, not failed against version 0.0.0.0;
// with one it still runs.
TEST_F(PackageSafetyTest, OfflineVerificationSkipsWhatNeedsTheInstrument) {
  Start(kPreset);
  model_ = *sim::BuildPreset(kPreset);
  const QString settings = WritePackage(Folder() + QStringLiteral("settings.efs"), model_,
                                        {.typeLine = kTypeSettingsBackup, .edit = [](Records& r) {
                                           KeepOnly(r, {12, 30});
                                         }});
  VerifyPackageRequest request{.fileName = settings, .expectedProductType = kEfisType, .offline = true};
  const PackageCheck offline = VerifyPackage(P(), request);
  EXPECT_FALSE(offline.error) << offline.errorText.toStdString();
  EXPECT_TRUE(offline.skippedChecks.join('\n').contains(QStringLiteral("instrument's firmware version")))
      << offline.skippedChecks.join('\n').toStdString();
  request.offline = false;
  const PackageCheck online = VerifyPackage(P(), request);
  EXPECT_TRUE(online.errorText.endsWith(QStringLiteral("but your instrument needs version 0.0.0.0")))
      << online.errorText.toStdString();

  // Offline, a full restore without its identity entries is refused all the same.
  const QString cut = WritePackage(Folder() + QStringLiteral("cut.efs"), model_, {.typeLine = kTypeOverwriteAll, .edit = [](Records& r) {
                                     KeepOnly(r, {1});
                                   }});
  const PackageCheck restore = VerifyPackage(P(), {.fileName = cut, .expectedProductType = kEfisType, .offline = true});
  EXPECT_TRUE(restore.error);
  EXPECT_TRUE(restore.errorText.contains(kNoVersion) && restore.errorText.contains(kNoIdentity))
      << restore.errorText.toStdString();
}

}  // namespace
}  // namespace orvane::test
