// The settings backup wizard against the simulated instruments, page by page
// as a user goes through it: each kind of file with exactly its sections, a
// locked file and an unlock file loaded back through the upload flow, a file
// bound to another instrument refused, the RMA path's upgrade, a file that
// exists already and a connection lost in the middle of the backup.
#include <QDir>
#include <QFile>

#include "config/ChecklistEditor.h"
#include "config/ChecklistImage.h"
#include "e2e/PlanFixture.h"
#include "oem/LockdownRecord.h"
#include "history/ServiceHistory.h"
#include "oem/WizardPages.h"
#include "operations/Actions.h"
#include "operations/FirmwareUpload.h"
#include "sim/Contents.h"
#include "support/NamedCase.h"
#include "support/TestPackages.h"
#include "transfer/BackupCreation.h"
#include "transfer/PackageFile.h"
#include "transfer/VerifyPackage.h"

namespace orvane::test {
namespace {

constexpr int kEfisType = 16;
constexpr int kEmsType = 3;
constexpr int kLockdownBlock = 2192;  // where the presets keep the lockdown record
const QString kEfis = QStringLiteral("EFIS-R4");
const QString kPassword = QStringLiteral("hangar7");
const QString kSummaryTitle = QStringLiteral("Ready to create: click \"Next  >\"");

using Edit = std::function<void(WizardAnswer&)>;

Edit Select(WizardChoice choice) {
  return [choice](WizardAnswer& a) { a.selected = static_cast<int>(choice); };
}
Edit Entries(const QString& first, const QString& second) {
  return [=](WizardAnswer& a) {
    a.entries = {first, second};
    a.typedAgain = first;  // a password page takes the first field twice
  };
}

// The types of a package's records, in file order.
QList<int> RecordTypes(const QString& path) {
  PackageReader reader(ReadAll(path));
  int version = 0, product = 0;
  QString typeLine;
  EXPECT_FALSE(reader.ReadFileVersion(version) || reader.ReadProductId(product) || reader.ReadTypeLine(typeLine));
  QList<int> types;
  PackageRecord record;
  std::optional<QString> error;
  while (reader.ReadRecord(record, error)) {
    types << record.sectionId;
    QByteArray hex;
    for (int i = 0; record.marker == 'W' && i < record.numberOfBlocks; ++i) reader.ReadHexLine(hex);
  }
  EXPECT_FALSE(error) << error->toStdString();
  return types;
}

// The simulated instrument's lockdown section, as the link would read it.
class SimLockdown : public LockdownSource {
 public:
  explicit SimLockdown(sim::Simulator& sim) : sim_(sim) {}
  bool ReadLockdownSection(InstrumentLockdown& lockdown) override {
    lockdown.fields = ParseLockdownRecord(sim_.ReadFlash(0, 0, kLockdownBlock).toHex().toUpper());
    lockdown.sectionVersion = 1;  // as the presets place it
    return true;
  }

 private:
  sim::Simulator& sim_;
};

class SettingsWizardTest : public PlanTest {
 protected:
  QString Folder() { return t_.env.appData() + QStringLiteral("oem/"); }
  QString Path(WizardChoice choice) { return Folder() + DefaultSettingsFileName(choice, type_); }

  void On(const QString& preset = QStringLiteral("efis-r4"), int type = kEfisType) {
    Start(preset);
    QDir().mkpath(Folder());
    type_ = type;
    name_ = ProductName(type);
    SelectType(type);
  }

  // Pages 0 to 10 of a regular, locked or unlock file and the summary, up to
  // the connection; the EFIS-R4 shows the EFIS lock pages, the EMS-R4 the EMS
  // page. Locked: airspeed zero set and measurement units (EFIS) or fuel
  // calibration (EMS), and the checklists. With cancelAt, the user leaves
  // with "Cancel" on the page of that title.
  void ExpectPagesUpToCreate(WizardChoice choice, const QString& serial = QString(), const QString& cancelAt = QString()) {
    bool left = false;
    const auto page = [&](const QString& title, Edit edit = {}) {
      if (left) return;
      left = title == cancelAt;
      Ui().ExpectPage(title, left ? WizardButton::Cancel : WizardButton::Next, left ? Edit() : std::move(edit));
    };
    const auto ticked = [](std::array<bool, kWizardChecks> boxes) { return [=](WizardAnswer& a) { a.checked = boxes; }; };
    page(QStringLiteral("What do you want to create?"), Select(choice));
    page(QStringLiteral("Save file as . . . "), [&](WizardAnswer& a) { a.entries[1] = Folder(); });
    if (choice != WizardChoice::Unlock) page(QStringLiteral("Which settings sections should be backed up?"));
    if (choice == WizardChoice::Locked) {
      page(QStringLiteral("Enter contact info"), Entries(QStringLiteral("ACME AERO"), QStringLiteral("Call 555 0199")));
      if (type_ == kEfisType) {
        page(QStringLiteral("Which EFIS Calibration menus should be locked?"), ticked({false, false, false, false, true}));
        page(QStringLiteral("Which EFIS Display setup menus should be locked?"), ticked({false, false, true, false, false}));
        page(QStringLiteral("Which EFIS I/O setup menus should be locked?"));
      } else {
        page(QStringLiteral("Which EMS setup menus should be locked?"), ticked({false, false, true, false, false}));
      }
      page(QStringLiteral("Which other items should be locked?"), ticked({false, false, false, true, false}));
    }
    if (choice != WizardChoice::Regular) page(QStringLiteral("Enter password"), Entries(kPassword, serial));
    page(kSummaryTitle);
  }
  void ExpectDone(const QString& title) {
    ExpectConnectPrompt(name_);
    Ui().ExpectPage(title, WizardButton::Cancel);
  }
  bool RunWizard() { return RunInstrumentAction(P(), Action::SettingsBackupWizard); }

  // The lockdown record the simulated instrument holds.
  LockdownFields InstrumentLock() { return ParseLockdownRecord(Sim().ReadFlash(0, 0, kLockdownBlock).toHex().toUpper()); }

  // Verifies a file for the simulated instrument as if it had this serial
  // number (and firmware version).
  PackageCheck Verify(const QString& path, int serial, FirmwareVersion version = {5, 4, 0, 0, 2}) {
    SimLockdown lockdown(Sim());
    VerifyPackageRequest request;
    request.fileName = path;
    request.expectedProductType = type_;
    request.checkLockdown = true;
    request.instrumentVersion = version;
    request.instrumentSerial = serial;
    request.lockdown = &lockdown;
    return VerifyPackage(P(), request);
  }

  // Loads a settings file into the instrument through the upload flow (the
  // power question comes once a run).
  bool Upload(const QString& path) {
    if (!P().powerWarningShown)
      Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"),
                   QStringLiteral("will not power down"), MbAnswer::Ok);
    ExpectConnectPrompt(name_);
    Ui().ExpectBox(QStringLiteral("Create backup of ") + name_ + QLatin1Char('?'), QStringLiteral("before this upload?"),
                   MbAnswer::No);
    Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload Successfully Completed"), MbAnswer::Ok);
    UploadRequest request;
    request.uploadFileName = path;
    return UploadNewFirmware(P(), request);
  }

  int type_ = kEfisType;
  QString name_;
};

struct KindCase : NamedCase {
  WizardChoice choice;
  const char* doneTitle;
  QList<int> types;
};

class WizardKindTest : public SettingsWizardTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(WizardKindTest, TheFileHoldsExactlyItsSections) {
  const KindCase& c = GetParam();
  On();
  ExpectPagesUpToCreate(c.choice);
  ExpectDone(QString::fromLatin1(c.doneTitle));
  EXPECT_TRUE(RunWizard());
  Ui().VerifyAllAnswered();
  const QString path = Path(c.choice);
  const PackageCheck check = Verify(path, 41234);
  EXPECT_FALSE(check.error) << check.errorText.toStdString();
  EXPECT_TRUE(check.settingsBackup);
  EXPECT_EQ(RecordTypes(path), c.types);
  EXPECT_EQ(Ui().FilesWritten(), QStringList{path}) << "the window's closing line names it";
  const WizardPageView done = Ui().LastWizardPage();
  EXPECT_EQ(done.title, QString::fromLatin1(c.doneTitle));
  EXPECT_TRUE(done.note.contains(path)) << "the last page says where the file went";
  EXPECT_FALSE(done.backEnabled) << "back from the end would lead into making the file again";
  EXPECT_FALSE(Ui().WizardOpen());
  // The password reaches neither the settings file nor the log.
  EXPECT_FALSE(Log().contains(kPassword.toLatin1()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WizardKindTest,
    ::testing::Values(KindCase{"Regular", WizardChoice::Regular, "OEM settings backup created successfully", {10, 30}},
                      KindCase{"Locked", WizardChoice::Locked, "OEM settings backup created successfully", {10, 12, 30, 44}},
                      KindCase{"Unlock", WizardChoice::Unlock, "Unlock file created successfully", {44}}),
    CaseName());

// A locked file locks the chosen menus of the instrument it is loaded into;
// an unlock file with the same password takes the lock off again.
TEST_F(SettingsWizardTest, ALockedFileLocksTheInstrumentAndAnUnlockFileClearsIt) {
  On(QStringLiteral("ems-r4"), kEmsType);
  ExpectPagesUpToCreate(WizardChoice::Locked);
  ExpectDone(QStringLiteral("OEM settings backup created successfully"));
  ASSERT_TRUE(RunWizard());
  ExpectPagesUpToCreate(WizardChoice::Unlock);
  ExpectDone(QStringLiteral("Unlock file created successfully"));
  ASSERT_TRUE(RunWizard());
  ASSERT_FALSE(InstrumentLock().Locks());

  ASSERT_TRUE(Upload(Path(WizardChoice::Locked)));
  const LockdownFields locked = InstrumentLock();
  EXPECT_TRUE(locked.Locks());
  EXPECT_EQ(locked.passwordCheck, PasswordCheck(kPassword));
  EXPECT_EQ(locked.companyName, QByteArray("ACME AERO"));
  for (int bit : {62, kChecklistsReadOnlyBit}) EXPECT_TRUE(LockBitSet(bit, locked.lockMask)) << bit;
  EXPECT_FALSE(LockBitSet(19, locked.lockMask));
  // The checklist editor honours the lock ...
  ChecklistTables checklists;
  LoadDefaultChecklists(P(), checklists);
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Cannot Send Checklists"), QStringLiteral("(ACME AERO)"), MbAnswer::Ok);
  EXPECT_FALSE(UploadChecklistsToInstrument(P(), checklists));
  Ui().VerifyAllAnswered();

  ASSERT_TRUE(Upload(Path(WizardChoice::Unlock)));
  EXPECT_FALSE(InstrumentLock().Locks());
  EXPECT_TRUE(InstrumentLock().recordCheckValid);
  // ... and drops it with the lock.
  ExpectConnectPrompt(name_);
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload successful"), MbAnswer::Ok);
  EXPECT_TRUE(UploadChecklistsToInstrument(P(), checklists));
  Ui().VerifyAllAnswered();
}

// A file bound to one serial number is for that instrument only.
TEST_F(SettingsWizardTest, AFileBoundToASerialNumberRefusesAnotherInstrument) {
  On();
  ExpectPagesUpToCreate(WizardChoice::Locked, QStringLiteral("0041234"));
  ExpectDone(QStringLiteral("OEM settings backup created successfully"));
  ASSERT_TRUE(RunWizard());
  EXPECT_EQ(P().settings.oemLockSerialText, QStringLiteral("41234"));
  const QString path = Path(WizardChoice::Locked);
  EXPECT_FALSE(Verify(path, 41234).error);
  const PackageCheck other = Verify(path, 41235);
  EXPECT_TRUE(other.error);
  EXPECT_TRUE(other.errorText.contains(QStringLiteral("not intended for your instrument"))) << other.errorText.toStdString();
}

// The default name is the product's; a file of that name from the last
// aircraft is replaced only when the user says so.
TEST_F(SettingsWizardTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  On();
  const QString path = Path(WizardChoice::Regular);
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("last aircraft");
  old.close();
  ExpectPagesUpToCreate(WizardChoice::Regular);
  Ui().ExpectBox(QStringLiteral("File exists. Overwrite?"), path, MbAnswer::No);
  // Back on the name page: another name this time.
  Ui().ExpectPage(QStringLiteral("Save file as . . . "), WizardButton::Next,
                  [](WizardAnswer& a) { a.entries[0] = QStringLiteral("N123OV.efs"); });
  Ui().ExpectPage(QStringLiteral("Which settings sections should be backed up?"), WizardButton::Next);
  Ui().ExpectPage(kSummaryTitle, WizardButton::Next);
  ExpectDone(QStringLiteral("OEM settings backup created successfully"));
  EXPECT_TRUE(RunWizard());
  EXPECT_EQ(ReadAll(path), QByteArray("last aircraft"));
  EXPECT_FALSE(Verify(Folder() + QStringLiteral("N123OV.efs"), 41234).error);
}

// A folder that cannot take the file is refused when it is typed, before
// anything is connected, and is not kept: no folder (the file would land
// wherever the program was started), a relative one, one that does not
// exist, a file. The name page comes back with the folder that worked.
TEST_F(SettingsWizardTest, AFolderThatCannotTakeTheFileIsRefusedWhenTyped) {
  On();
  const QString worked = P().settings.oemBackupFolder;
  const QString aFile = t_.env.appData() + QStringLiteral("plain.txt");
  WriteAll(aFile, "x");
  const struct {
    QString folder;
    const char* said;
  } refused[] = {{QString(), "full path of the folder"},
                 {QStringLiteral("backups"), "full path of the folder"},
                 {t_.env.appData() + QStringLiteral("no such folder"), "no such folder/\" does not exist"},
                 {aFile, "plain.txt/\" does not exist"}};
  Ui().ExpectPage(QStringLiteral("What do you want to create?"), WizardButton::Next, Select(WizardChoice::Regular));
  for (const auto& r : refused) {
    Ui().ExpectPage(QStringLiteral("Save file as . . . "), WizardButton::Next, [r](WizardAnswer& a) { a.entries[1] = r.folder; });
    Ui().ExpectBox(QStringLiteral("Save location"), QString::fromLatin1(r.said), MbAnswer::Ok);
  }
  Ui().ExpectPage(QStringLiteral("Save file as . . . "), WizardButton::Next, [&](WizardAnswer& a) {
    EXPECT_EQ(a.entries[1], worked) << "a refused folder is not kept";
    a.entries[1] = Folder();
  });
  Ui().ExpectPage(QStringLiteral("Which settings sections should be backed up?"), WizardButton::Next);
  Ui().ExpectPage(kSummaryTitle, WizardButton::Next);
  ExpectDone(QStringLiteral("OEM settings backup created successfully"));
  EXPECT_TRUE(RunWizard());
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(Verify(Path(WizardChoice::Regular), 41234).error);
}

// "Change location" starts in the folder the wizard keeps its files in, and
// the folder chosen becomes that folder and the page's.
TEST_F(SettingsWizardTest, ChangeLocationStartsInTheWizardsFolder) {
  On();
  const QString chosen = Folder() + QStringLiteral("shop");
  ASSERT_TRUE(QDir().mkpath(chosen));
  P().settings.oemBackupFolder = Folder();
  Ui().ExpectPage(QStringLiteral("What do you want to create?"), WizardButton::Next, Select(WizardChoice::Regular));
  Ui().ExpectPage(QStringLiteral("Save file as . . . "), WizardButton::ChangeLocation);
  Ui().Expect({PromptKind::Folder, QString(), QStringLiteral("Select a folder"), chosen});
  Ui().ExpectPage(QStringLiteral("Save file as . . . "), WizardButton::Cancel,
                  [&](WizardAnswer& a) { EXPECT_EQ(a.entries[1], chosen + QLatin1Char('/')); });
  EXPECT_FALSE(RunWizard());
  Ui().VerifyAllAnswered();
  EXPECT_EQ(Ui().FileDialogStarts(), QStringList{Folder()});
  EXPECT_EQ(P().settings.oemBackupFolder, chosen + QLatin1Char('/'));
}

// The cable pulled in the middle of the backup: the wizard says so, nothing
// carries the final name, and the wizard is back on its summary with every
// choice kept for another try.
TEST_F(SettingsWizardTest, AConnectionLostMidBackupLeavesNoFileUnderTheName) {
  On();
  Sim().AddFault({.kind = sim::FaultKind::SilentChip, .from = 30, .packetKind = 'R'});
  ExpectPagesUpToCreate(WizardChoice::Regular);
  ExpectConnectPrompt(kEfis);
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"), QStringLiteral("Error Attempting to read from instrument!"),
                 MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Backup Failed"), QStringLiteral("Backup failed"), MbAnswer::Ok);
  Ui().ExpectPage(kSummaryTitle, WizardButton::Cancel);
  EXPECT_FALSE(RunWizard());
  EXPECT_FALSE(QFile::exists(Path(WizardChoice::Regular)));
  EXPECT_TRUE(QFile::exists(Path(WizardChoice::Regular) + kPartialSuffix));
  EXPECT_FALSE(Ui().WizardOpen());
}

// "Cancel" on any page, and at the connection prompt: no file, nothing sent
// to the instrument. A wizard left before it reached for the instrument
// leaves no service record, as any action that never did; one left at the
// connection prompt is recorded as cancelled.
struct CancelCase : NamedCase {
  WizardChoice choice;
  const char* page;  // nullptr: at the connection prompt
};

class WizardCancelTest : public SettingsWizardTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(WizardCancelTest, NothingIsWrittenAnywhere) {
  const CancelCase& c = GetParam();
  On();
  if (c.choice == WizardChoice::Rma) {
    P().settings.powerUserMode = true;
    Ui().ExpectPage(QStringLiteral("What do you want to create?"), WizardButton::Next);
    Ui().ExpectPage(QStringLiteral("Enter RMA Number"), WizardButton::Cancel, Entries(QStringLiteral("123456789"), {}));
  } else {
    ExpectPagesUpToCreate(c.choice, QString(), c.page ? QString::fromLatin1(c.page) : QString());
  }
  if (!c.page) {
    Ui().ExpectBox(kEfis + QStringLiteral(" Connected?"), QStringLiteral("powered on"), MbAnswer::No);
    Ui().ExpectBox(QStringLiteral("Please connect ") + kEfis, QStringLiteral("Please power on"), MbAnswer::Cancel);
    Ui().ExpectPage(kSummaryTitle, WizardButton::Cancel);
  }
  EXPECT_FALSE(RunWizard());
  Ui().VerifyAllAnswered();
  EXPECT_FALSE(Ui().WizardOpen());
  EXPECT_TRUE(QDir(Folder()).isEmpty()) << QDir(Folder()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);
  const HistoryListing history = ReadHistory(HistoryPlaceOf(P()));
  if (c.page) {
    EXPECT_TRUE(history.records.isEmpty());
  } else {
    ASSERT_EQ(history.records.size(), 1);
    EXPECT_EQ(history.records[0].action, QStringLiteral("Create Settings Backup"));
    EXPECT_EQ(history.records[0].result, kResultCanceled);
    EXPECT_EQ(history.records[0].serial, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WizardCancelTest,
    ::testing::Values(CancelCase{"Choice", WizardChoice::Regular, "What do you want to create?"},
                      CancelCase{"SaveAs", WizardChoice::Regular, "Save file as . . . "},
                      CancelCase{"Sections", WizardChoice::Regular, "Which settings sections should be backed up?"},
                      CancelCase{"RegularSummary", WizardChoice::Regular, "Ready to create: click \"Next  >\""},
                      CancelCase{"Contact", WizardChoice::Locked, "Enter contact info"},
                      CancelCase{"Calibration", WizardChoice::Locked, "Which EFIS Calibration menus should be locked?"},
                      CancelCase{"Display", WizardChoice::Locked, "Which EFIS Display setup menus should be locked?"},
                      CancelCase{"InputOutput", WizardChoice::Locked, "Which EFIS I/O setup menus should be locked?"},
                      CancelCase{"Other", WizardChoice::Locked, "Which other items should be locked?"},
                      CancelCase{"Password", WizardChoice::Locked, "Enter password"},
                      CancelCase{"LockedSummary", WizardChoice::Locked, "Ready to create: click \"Next  >\""},
                      CancelCase{"UnlockPassword", WizardChoice::Unlock, "Enter password"},
                      CancelCase{"RmaNumber", WizardChoice::Rma, "Enter RMA Number"},
                      CancelCase{"ConnectionPrompt", WizardChoice::Locked, nullptr}),
    CaseName());

// A locked file whose every lock box is clear would lock nothing: the text
// allows it, so the user is asked, No by default. No (or Enter) leads back to
// the last lock page; Yes writes the file, its mask zero.
struct NothingLockedCase : NamedCase {
  int answer;
  bool created;
};

class NothingLockedTest : public SettingsWizardTest, public ::testing::WithParamInterface<NothingLockedCase> {};

TEST_P(NothingLockedTest, TheUserIsAskedFirst) {
  const NothingLockedCase& c = GetParam();
  On(QStringLiteral("ems-r4"), kEmsType);
  Ui().ExpectPage(QStringLiteral("What do you want to create?"), WizardButton::Next, Select(WizardChoice::Locked));
  Ui().ExpectPage(QStringLiteral("Save file as . . . "), WizardButton::Next, [&](WizardAnswer& a) { a.entries[1] = Folder(); });
  Ui().ExpectPage(QStringLiteral("Which settings sections should be backed up?"), WizardButton::Next);
  Ui().ExpectPage(QStringLiteral("Enter contact info"), WizardButton::Next,
                  Entries(QStringLiteral("ACME AERO"), QStringLiteral("Call 555 0199")));
  Ui().ExpectPage(QStringLiteral("Which EMS setup menus should be locked?"), WizardButton::Next);
  Ui().ExpectPage(QStringLiteral("Which other items should be locked?"), WizardButton::Next);
  Ui().ExpectPage(QStringLiteral("Enter password"), WizardButton::Next, Entries(kPassword, QString()));
  Ui().ExpectPage(kSummaryTitle, WizardButton::Next);
  Ui().ExpectBox(QStringLiteral("No menus locked"), QStringLiteral("Create a locked settings backup that locks nothing?"),
                 c.answer);
  if (c.created) {
    ExpectDone(QStringLiteral("OEM settings backup created successfully"));
  } else {
    Ui().ExpectPage(QStringLiteral("Which other items should be locked?"), WizardButton::Cancel);
  }
  EXPECT_EQ(RunWizard(), c.created);
  Ui().VerifyAllAnswered();
  const QString path = Path(WizardChoice::Locked);
  ASSERT_EQ(QFile::exists(path), c.created);
  EXPECT_EQ(Sim().PacketsReceived('W'), 0);
  if (!c.created) return;
  const PackageCheck check = Verify(path, 30456, {3, 0, 0, 0, 7});
  EXPECT_FALSE(check.error) << check.errorText.toStdString();
  EXPECT_EQ(RecordTypes(path).last(), 44);
}

INSTANTIATE_TEST_SUITE_P(Answers, NothingLockedTest,
                         ::testing::Values(NothingLockedCase{"No", MbAnswer::No, false},
                                           NothingLockedCase{"Enter", Prompt::kEnter, false},
                                           NothingLockedCase{"Yes", MbAnswer::Yes, true}),
                         CaseName());

// The summary before the file is written, line by line: what is locked (by
// the lock pages' captions, a bit no box stands for by its number), who
// locked it, which instrument the file is for, and where it goes; never the
// password.
TEST_F(SettingsWizardTest, TheSummaryNamesWhatTheFileWillHold) {
  On();
  Settings& s = P().settings;
  s.oemBackupFolder = QStringLiteral("/data/oem/");
  s.oemCompanyName = QStringLiteral("ACME AERO");
  s.oemContactText = QString();
  s.oemPassword = kPassword;
  s.oemLockSerialText = QStringLiteral("41234");
  // Bits 11 (airspeed zero set), 2, 59 and 60 (measurement units), 63
  // (checklists) and 30, which no box stands for; bit 4 alone is not the
  // whole of "Magnetic Calibration" (4, 5 and 7).
  s.oemLockFlags = {(1 << 11) | (1 << 2) | (1 << 4), 1 << 14, 0, (1 << 11) | (1 << 12) | (1 << 15)};
  const struct {
    WizardChoice choice;
    QStringList lines;
  } cases[] = {
      {WizardChoice::Regular,
       {"Create: a regular settings backup (no menus locked)", "Sections: User Settings, Checklists",
        "File: EFIS-R4_settings.efs", "Folder: /data/oem/"}},
      {WizardChoice::Locked,
       {"Create: a locked settings backup", "Sections: User Settings, Checklists", "Locked by: ACME AERO",
        "Contact: (none)",
        "Menus locked: Airspeed Zero Set, Measurement Units, Checklists/Data Panels, lock bit 4, lock bit 30",
        "For: the EFIS-R4 with serial number 41234 only", "File: EFIS-R4_locked_settings.efs", "Folder: /data/oem/"}},
      {WizardChoice::Unlock,
       {"Create: an unlock file (takes every lock off)", "For: the EFIS-R4 with serial number 41234 only",
        "File: EFIS-R4_unlock.efs", "Folder: /data/oem/"}},
  };
  for (const auto& c : cases) {
    WizardState state;
    state.choice = c.choice;
    state.page = kCreatePage;
    state.fileName = DefaultSettingsFileName(c.choice, kEfisType);
    const WizardPageView view = BuildWizardPage(P(), state);
    EXPECT_EQ(view.title, kSummaryTitle);
    EXPECT_EQ(view.body, WizardBody::Summary);
    EXPECT_EQ(view.note.split(QStringLiteral("\r\n")), c.lines);
    EXPECT_FALSE(view.note.contains(kPassword));
    EXPECT_EQ(state.backPage, c.choice == WizardChoice::Regular ? kSectionsPage : kPasswordPage);
  }
}

// Password rules before anything is connected: too short, and the reserved
// password (its check comes from the site settings).
TEST_F(SettingsWizardTest, ShortAndReservedPasswordsSendTheUserBack) {
  On();
  P().site.reservedPasswordCheck = PasswordCheck(QStringLiteral("factory"));
  Ui().ExpectPage(QStringLiteral("What do you want to create?"), WizardButton::Next, Select(WizardChoice::Unlock));
  Ui().ExpectPage(QStringLiteral("Save file as . . . "), WizardButton::Next,
                  [&](WizardAnswer& a) { a.entries[1] = Folder(); });
  Ui().ExpectPage(QStringLiteral("Enter password"), WizardButton::Next, Entries(QStringLiteral("ab"), QString()));
  Ui().ExpectBox(QStringLiteral("Password too short"), QStringLiteral("Please choose a longer password."), MbAnswer::Ok);
  Ui().ExpectPage(QStringLiteral("Enter password"), WizardButton::Next, Entries(QStringLiteral("Factory"), QString()));
  Ui().ExpectBox(QStringLiteral("Reserved Password"), QStringLiteral("The password you have chosen is reserved."),
                 MbAnswer::Ok);
  Ui().ExpectPage(QStringLiteral("Enter password"), WizardButton::Cancel);
  EXPECT_FALSE(RunWizard());
  EXPECT_FALSE(QFile::exists(Path(WizardChoice::Unlock)));
}

// The RMA path: the instrument is first brought to the site's base firmware
// (a complete backup goes to the RMA folder), then the RMA settings backup
// is written there too. An upgrade that did not complete ends the wizard,
// also when no job ran at all (no base firmware package).
struct RmaCase : NamedCase {
  int basecodeMinor;  // -1: no base firmware package
  bool upgraded;
  const char* pattern = "basecode_?.efs";  // the site's, in the firmware folder; "?": the product type
};

class RmaTest : public SettingsWizardTest, public ::testing::WithParamInterface<RmaCase> {};

TEST_P(RmaTest, TheUpgradeComesFirst) {
  const RmaCase& c = GetParam();
  On();
  P().settings.powerUserMode = true;
  const QString rmaFolder = t_.env.appData() + QStringLiteral("rma/");
  P().site.rmaBackupFolder = rmaFolder;
  QDir().mkpath(rmaFolder);
  P().site.rmaPackagePattern = P().programFolder + QStringLiteral("firmware/") + QLatin1String(c.pattern);
  if (c.basecodeMinor >= 0) {
    const sim::InstrumentModel model = *sim::BuildPreset(QStringLiteral("efis-r4"));
    const QString package = QString(P().site.rmaPackagePattern).replace(QLatin1Char('?'), QStringLiteral("16"));
    QDir().mkpath(QFileInfo(package).path());
    WritePackage(package, model, {.edit = [&](Records& r) {
                   KeepOnly(r, {1, 12});
                   SetVersionRecord(r, 5, c.basecodeMinor, 0, 0, 2);
                   PackageRecord& code = *FindRecord(r, 1);
                   code.overwriteExisting = QStringLiteral("ON_VS_CHANGE");
                   code.versionNumber = 500 + c.basecodeMinor * 10 + 2;
                   FillLines(code, "A1");
                 }});
  }
  Ui().ExpectPage(QStringLiteral("What do you want to create?"), WizardButton::Next);
  Ui().ExpectPage(QStringLiteral("Enter RMA Number"), WizardButton::Next, Entries(QStringLiteral("1234567890"), {}));
  Ui().ExpectBox(QStringLiteral("Invalid RMA Number"), QStringLiteral("Error: Invalid RMA Number"), MbAnswer::Ok);
  Ui().ExpectPage(QStringLiteral("Enter RMA Number"), WizardButton::Next, Entries(QStringLiteral("123456789"), {}));
  Ui().ExpectBox(QStringLiteral("Confirm instrument will not lose power during upload"),
                 QStringLiteral("will not power down"), MbAnswer::Ok);
  ExpectConnectPrompt(kEfis);
  if (c.basecodeMinor < 0) Ui().ExpectBox(QStringLiteral("File is corrupt"), QStringLiteral("basecode_16.efs"), MbAnswer::Ok);
  const QString name = QStringLiteral("rma_123456789_sn_41234_SETTINGS_ONLY.efs");
  if (c.basecodeMinor < 0) {
    Ui().ExpectBox(QStringLiteral("RMA Settings Backup Canceled"),
                   QStringLiteral("Upgrade to latest firmware did not complete"), MbAnswer::Ok);
  } else {
    ExpectDone(QStringLiteral("RMA Settings Backup Successful"));
  }
  EXPECT_EQ(RunWizard(), c.basecodeMinor >= 0);
  Ui().VerifyAllAnswered();
  const QString path = rmaFolder + name;
  if (c.basecodeMinor < 0) {
    EXPECT_FALSE(QFile::exists(path));
    return;
  }
  EXPECT_TRUE(Ui().WizardTitles().contains(QStringLiteral("RMA Backup Save Location (1):")));
  EXPECT_TRUE(QFile::exists(rmaFolder + QStringLiteral("rma_123456789_sn_41234_COMPLETE_BACKUP.efs")));
  const PackageCheck check = Verify(path, 41234, {5, c.basecodeMinor, 0, 0, 2});
  EXPECT_FALSE(check.error) << check.errorText.toStdString();
  EXPECT_EQ(RecordTypes(path), (QList<int>{9, 10, 12, 13, 14, 15, 18, 30, 44}));
  Records before = sim::InstrumentRecords(*sim::BuildPreset(QStringLiteral("efis-r4")));
  const PackageRecord& code = *FindRecord(before, 1);
  EXPECT_EQ(Sim().ReadFlash(0, code.whichChip - 1, code.startingBlock).toHex().toUpper().startsWith("A1A1"), c.upgraded);
}

INSTANTIATE_TEST_SUITE_P(Upgrades, RmaTest,
                         ::testing::Values(RmaCase{"UpToDate", 4, false}, RmaCase{"Upgraded", 5, true},
                                           RmaCase{"NoBaseFirmware", -1, false},
                                           RmaCase{"SitePatternOfItsOwn", 5, true, "rma base/type?_base.efs"}),
                         CaseName());

}  // namespace
}  // namespace orvane::test
