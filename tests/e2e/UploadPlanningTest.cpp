// The package pass of an upload against the simulated instruments: which
// sections a package may replace, move or add, the questions it raises and
// the packages it refuses. Packages are built from an instrument's own flash,
// edited where a case needs it; nothing is programmed here.
#include "e2e/PlanFixture.h"
#include "support/NamedCase.h"

namespace orvane::test {
namespace {

// The EMS-R4 runs 3.0.0.7 and has no magnetometer.
struct VersionCase : NamedCase {
  // The package's type line, which decides the rules: an upgrade, a settings backup, a full
  // restore (kTypeOverwriteAll) or an RMA settings backup.
  QString typeLine;
  // Fed to SetVersionRecord; FormatVersion shows a kind of -1 as an RC prefix on the build, so {3,
  // 0, -1, 0, 9} reads "3.0.RC0.9".
  std::array<int, 5> version;  // major, minor, kind, build, revision
  // Copied into settings.powerUserMode, which turns some refusals into questions, as in
  // OlderPowerUser.
  bool powerUser;
  // Passed as TransferJobInputs::autoUpgrade, the unattended run.
  bool autoUpgrade;
  // Passed as TransferJobInputs::upgradeForRmaBackup, the upgrade step run ahead of an RMA
  // settings upload.
  bool upgradeForRma;
  // Message boxes expected in order, each with its answer, before any stop.
  QList<Box> boxes;
  // "Upload Not Necessary" also counts as a stop, but it is checked through uploadNotNecessary
  // instead of ExpectStop.
  const char* stop;  // empty: planned
  // Handed to ExpectStop as its second argument, set for the stops that come from a refusal or a
  // "No".
  bool canceled;
};

class VersionRuleTest : public PlanTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRuleTest, AsksAndDecidesAsTheVersionsStand) {
  const VersionCase& c = GetParam();
  // Each case starts connected to the "ems-r4" preset as type 3, so every version in the cases is
  // compared with 3.0.0.7.
  Connected(QStringLiteral("ems-r4"), 3);
  P().settings.powerUserMode = c.powerUser;
  const auto [major, minor, kind, build, revision] = c.version;
  // The package is built from the instrument's own flash, and only its version record is rewritten
  // to the case's five fields.
  const QString path = Package({.typeLine = c.typeLine, .edit = [&](Records& r) {
                                  SetVersionRecord(r, major, minor, kind, build, revision);
                                }});
  ExpectBoxes(c.boxes);
  const QString stop = QString::fromLatin1(c.stop);
  // "Upload Not Necessary" is left out of ExpectStop; it shows up only in the outputs checked
  // below.
  if (!stop.isEmpty() && stop != QLatin1String("Upload Not Necessary")) ExpectStop(stop, c.canceled);
  TransferJobInputs in;
  in.autoUpgrade = c.autoUpgrade;
  in.upgradeForRmaBackup = c.upgradeForRma;
  // Plan reports true only when the package pass planned the upload, so every stop, "Upload Not
  // Necessary" included, must give false.
  EXPECT_EQ(Plan(path, in), stop.isEmpty());
  Ui().VerifyAllAnswered();
  const FirmwareVersion now = P().link.learned.instrumentVersion;
  const TransferJobOutputs& out = P().transfer.job.out;
  EXPECT_EQ(out.stoppedBeforeWriting, !stop.isEmpty());
  EXPECT_EQ(out.uploadNotNecessary, stop == QLatin1String("Upload Not Necessary"));
  EXPECT_EQ(out.rmaSettingsUploaded, c.typeLine == kTypeRmaSettingsBackup);
  const bool takesPackageVersion = stop.isEmpty() && c.typeLine != kTypeRmaSettingsBackup;
  EXPECT_EQ(FormatVersion(now), takesPackageVersion ? FormatVersion({major, minor, kind, build, revision})
                                                   : QStringLiteral("3.0.0.7"))
      << "a stop restores the instrument's version";
  if (stop.isEmpty()) {
    // The version entry is the package's, except in an RMA settings upload.
    const SectionRecord* entry = Section(0, 12);
    ASSERT_TRUE(entry);
    // In an RMA settings upload the entry keeps the instrument's major version, 3; otherwise it
    // takes the package's, e.g. 2 in OlderPowerUser.
    EXPECT_EQ(entry->version, c.typeLine == kTypeRmaSettingsBackup ? 3 : major);
    EXPECT_TRUE(entry->modified);
  }
}

// A QString copy of kTypeUpgrade, so the case list can name it briefly.
const QString kUpgrade = kTypeUpgrade;
// The question raised by a package whose version equals the instrument's; the cases use it as is
// or with another answer through Answer().
const Box kReupload{"Re-upload 3.0.0.7 firmware?",
                    "It appears that you have already loaded 3.0.0.7 firmware onto your EMS-R4 (serial number 30456). ",
                    MbAnswer::Yes};

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRuleTest,
    ::testing::Values(
        VersionCase{"Newer", kUpgrade, {3, 1, 0, 0, 0}, false, false, false, {}, "", false},
        VersionCase{"EqualAsksYes", kUpgrade, {3, 0, 0, 0, 7}, false, false, false, {kReupload}, "", false},
        VersionCase{"EqualAsksNo", kUpgrade, {3, 0, 0, 0, 7}, false, false, false, {Answer(kReupload, MbAnswer::No)},
                    "EMS-R4 serial number 30456: Upload Canceled", true},
        VersionCase{"EqualUnattendedNo", kUpgrade, {3, 0, 0, 0, 7}, false, true, false,
                    {Answer(kReupload, MbAnswer::No)}, "Upload Canceled - instrument already has this firmware", true},
        VersionCase{"SameBuildOtherRevision", kUpgrade, {3, 0, 0, 0, 6}, false, false, false, {}, "", false},
        VersionCase{"EqualSettings", kTypeSettingsBackup, {3, 0, 0, 0, 7}, false, false, false, {}, "", false},
        VersionCase{"OlderRefused", kUpgrade, {2, 9, 0, 0, 0}, false, false, false,
                    {{"Cannot overwrite new firmware with old",
                      "Error: Cannot overwrite newer EMS-R4 firmware (version 3.0.0.7) with older EMS-R4 firmware "
                      "(version 2.9.0.0)",
                      MbAnswer::Ok}},
                    "Upload Canceled", true},
        VersionCase{"OlderReleaseCandidateRefused", kUpgrade, {3, 0, -1, 0, 9}, false, false, false,
                    {{"Cannot overwrite new firmware with old", "(version 3.0.RC0.9)", MbAnswer::Ok}},
                    "Upload Canceled", true},
        VersionCase{"OlderPowerUser", kUpgrade, {2, 9, 0, 0, 0}, true, false, false,
                    {{"Overwrite new firmware with old?",
                      "Are you sure you want to overwrite newer EMS-R4 firmware (version 3.0.0.7) with older EMS-R4 "
                      "firmware (version 2.9.0.0)?",
                      MbAnswer::Yes}},
                    "", false},
        VersionCase{"OlderFullRestore", kTypeOverwriteAll, {2, 9, 0, 0, 0}, false, false, false,
                    {{"Overwrite new firmware with old?", "(version 2.9.0.0)?", MbAnswer::Yes}}, "", false},
        VersionCase{"RmaFromNewerFirmware", kTypeRmaSettingsBackup, {3, 1, 0, 0, 0}, false, false, false,
                    {{"Please upgrade firmware first",
                      "Error: Cannot load settings file from firmware version 3.1.0.0 onto instrument with older "
                      "firmware version 3.0.0.7\r\n\r\nPlease upgrade to firmware version 3.1.0.0 and try again.",
                      MbAnswer::Ok}},
                    "Upload Canceled", true},
        VersionCase{"RmaKeepsVersionRecord", kTypeRmaSettingsBackup, {2, 9, 0, 0, 0}, false, false, false, {}, "", false},
        VersionCase{"RmaPreStepNotNewer", kUpgrade, {3, 0, 0, 0, 7}, false, false, true, {}, "Upload Not Necessary",
                    false},
        VersionCase{"RmaPreStepNewer", kUpgrade, {3, 0, 0, 1, 0}, false, false, true, {}, "", false}),
    CaseName());

// Packages that must not be loaded at all: each is refused before anything
// is placed, with a text that says why, and the instrument's version stays.
struct RefusalCase : NamedCase {
  std::function<void(Records&)> edit;
  // The package's file format version: 14 is accepted, and NewFileFormat uses 15 to get refused.
  int fileVersion;
  // The stop text ExpectStop waits for, which names the reason.
  const char* text;
};

// Each case breaks a single rule in an EMS-R4 package; everything else in it is the instrument's
// own.
class RefusalTest : public PlanTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal must leave no trace: no stop-before-write flag missing, no marked block, no load-with
// pairing and no version change.
TEST_P(RefusalTest, StopsBeforeAnythingIsPlaced) {
  const RefusalCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), 3);
  const QString path = Package({.fileVersion = c.fileVersion, .edit = [&](Records& r) {
                                  SetVersionRecord(r, 3, 1, 0, 0, 0);
                                  c.edit(r);
                                }});
  const QVector<SectionRecord> before = Chip(0).sections;
  ExpectStop(QString::fromLatin1(c.text));
  // Plan is expected to fail as soon as the broken record is read.
  EXPECT_FALSE(Plan(path));
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(P().transfer.job.out.stoppedBeforeWriting);
  EXPECT_FALSE(P().transfer.job.out.jobSucceeded);
  EXPECT_EQ(FormatVersion(P().link.learned.instrumentVersion), QStringLiteral("3.0.0.7"));
  // MarkedBlocks counts the blocks planned for writing on a chip; zero on chips 0 and 1 means
  // nothing was placed.
  EXPECT_EQ(MarkedBlocks(0) + MarkedBlocks(1), 0);
  EXPECT_TRUE(work_.loadWith.empty());
}

// Chip numbers in a record count from 1, so 0 and 8 fall outside 1-7; section types must lie in
// 0-150; a section starting at block 100 runs past a 256-block chip; a missing hex line breaks the
// 128 line length.
INSTANTIATE_TEST_SUITE_P(
    Packages, RefusalTest,
    ::testing::Values(
        RefusalCase{"ChipZero", [](Records& r) { FindRecord(r, 36)->whichChip = 0; }, 14, "Chip number less than 1"},
        RefusalCase{"ChipEight", [](Records& r) { FindRecord(r, 36)->whichChip = 8; }, 14,
                    "Section 36 is meant for chip #8, but instruments have chips 1 to 7 only."},
        RefusalCase{"TypeAbove150", [](Records& r) { FindRecord(r, 36)->sectionId = 151; }, 14,
                    "Section ID 151 is not a valid section type (0-150)."},
        RefusalCase{"NegativeType", [](Records& r) { FindRecord(r, 36)->sectionId = -4; }, 14,
                    "Section ID -4 is not a valid section type (0-150)."},
        RefusalCase{"PastTheEndOfTheChip", [](Records& r) { FindRecord(r, 2, 2)->startingBlock = 100; }, 14,
                    "would write to block #292 but chip is specified to have only 256 blocks."},
        RefusalCase{"NewFileFormat", [](Records&) {}, 15, "This program does not yet support version 15 update files"},
        RefusalCase{"MissingHexLine", [](Records& r) { FindRecord(r, 36)->hexLines.removeLast(); }, 14,
                    "Hex line length not 128"}),
    CaseName());

// A new serial number in the identity record.
struct SerialCase : NamedCase {
  // Copied into settings.powerUserMode; only a power user is asked about the change.
  bool powerUser;
  // Prompt::kEnter stands for a press of Enter, which PowerUserPressesEnter expects to cancel like
  // No.
  int answer;  // 0: no question
  // The stop text; empty means the package is planned with the new serial number.
  const char* stop;
};

class SerialNumberTest : public PlanTest, public ::testing::WithParamInterface<SerialCase> {};

// The package's identity record (type 17) carries serial number 30999 against the instrument's
// 30456.
TEST_P(SerialNumberTest, ChangeIsRefusedOrAsked) {
  const SerialCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), 3);
  P().settings.powerUserMode = c.powerUser;
  const QString path = Package({.edit = [](Records& r) {
    SetVersionRecord(r, 3, 1, 0, 0, 0);
    FindRecord(r, 17)->values = {3 * 16, 30999, 0, 0};
  }});
  // Only a power user sees the question; a normal user gets the refusal text with no question.
  if (c.answer)
    Ui().ExpectBox(QStringLiteral("Change EMS-R4 Serial Number?"),
                   QStringLiteral("Are you SURE you want to change the serial number?\r\n\r\n(S/N would change from "
                                  "30456 to 30999)"),
                   c.answer);
  const QString stop = QString::fromLatin1(c.stop);
  // The cancel flag is given only when the stop text equals kCanceled.
  if (!stop.isEmpty()) ExpectStop(stop, stop == kCanceled);
  EXPECT_EQ(Plan(path), stop.isEmpty());
  Ui().VerifyAllAnswered();
  // The learned serial number takes the package's 30999 only when the upload is planned; every
  // stop keeps 30456.
  EXPECT_EQ(P().link.learned.instrumentSerial, stop.isEmpty() ? 30999 : 30456);
}

// A normal user is refused outright; a power user's No or Enter cancels, and only Yes plans the
// upload.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialNumberTest,
    ::testing::Values(SerialCase{"NormalUser", false, 0, "Uploading this file would change the serial number of this instrument!"},
                      SerialCase{"PowerUserNo", true, MbAnswer::No, "Upload Canceled"},
                      SerialCase{"PowerUserPressesEnter", true, Prompt::kEnter, "Upload Canceled"},
                      SerialCase{"PowerUserYes", true, MbAnswer::Yes, ""}),
    CaseName());

// "ON_VS_CHANGE" writes a section the instrument lacks or has older; every
// type keeps one datamap entry per chip, updated where it stands.
class OnVersionChangeTest : public PlanTest, public ::testing::WithParamInterface<int> {};

// Run for package versions 1, 2 and 3 of type 36 against the instrument's version 2, so one case
// is older, one equal and one newer.
TEST_P(OnVersionChangeTest, WritesWhatIsNewOrNewer) {
  const int version = GetParam();  // the instrument's type 36 has version 2
  Connected(QStringLiteral("ems-r4"), 3);
  PackageRecord added;
  const QString path = Package({.edit = [&](Records& r) {
    SetVersionRecord(r, 3, 1, 0, 0, 0);
    PackageRecord& profile = *FindRecord(r, 36);
    profile.overwriteExisting = QStringLiteral("ON_VS_CHANGE");
    // The one value the parameter changes; the lines are "36" blocks so a write can be recognised.
    profile.versionNumber = version;
    FillLines(profile, "36");
    // Type 8 gets recognisable lines too; it is expected placed at 5120 in all three cases.
    FillLines(*FindRecord(r, 8), "08");
    // A copy of the ON_VS_CHANGE profile turned into type 31 at 5400, a type the instrument lacks,
    // so it is written at any version.
    added = profile;
    added.sectionId = 31;
    added.startingBlock = 5400;
    FillLines(added, "31", 2);
    r.push_back(added);
  }});
  // The entry count before planning, to show that only type 31 adds one.
  const qsizetype entries = Chip(0).sections.size();
  ASSERT_TRUE(Plan(path));
  const SectionRecord* profile = Section(0, 36);
  ASSERT_TRUE(profile);
  // The entry keeps the higher version: version 1 leaves 2, version 3 takes 3.
  EXPECT_EQ(profile->version, std::max(version, 2));
  EXPECT_EQ(profile->modified, version > 2);
  // The profile's 16 blocks from 5376 are marked and cached with the package's lines only when the
  // package is newer than 2.
  for (int b = 0; b < 16; ++b) {
    EXPECT_EQ(Marked(0, 5376 + b), version > 2);
    if (version > 2) {
      EXPECT_EQ(Cached(0, 5376 + b), QByteArray("36").repeated(kBlockBytes));
    }
  }
  ExpectPlaced(0, 5400, added.hexLines);
  EXPECT_EQ(Section(0, 31)->startBlock, 5400);
  ExpectPlaced(0, 5120, QVector<QByteArray>(256, QByteArray("08").repeated(kBlockBytes)));
  // Each type keeps a single chip-0 entry, updated in place instead of duplicated.
  for (int type : {8, 36, 31, 12}) EXPECT_EQ(SectionsOfType(0, type), 1) << "type " << type;
  EXPECT_EQ(Chip(0).sections.size(), entries + 1) << "only the new type adds an entry";
}

// Names the cases Version1, Version2 and Version3 from the parameter.
INSTANTIATE_TEST_SUITE_P(Versions, OnVersionChangeTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Version" + std::to_string(info.param); });

// A full restore drops the sections the package does not bring, but keeps
// the loaders unless the package's are newer.
TEST_F(PlanTest, FullRestoreKeepsPreservedTypesUnlessNewer) {
  // An EFIS-R4 as type 16, which has loaders on several chips.
  Connected(QStringLiteral("efis-r4"), 16);
  // Leaving a section out of a full restore takes a power user's word for it.
  P().settings.powerUserMode = true;
  // Type 8 is missing from a full restore, so a power user must confirm before it is dropped.
  Ui().ExpectBox(QStringLiteral("Are you SURE?"), QStringLiteral("section type 8 (Display Fonts)"), MbAnswer::Yes);
  const QString path = Package({.typeLine = kTypeOverwriteAll, .edit = [](Records& r) {
                                  RemoveRecords(r, 8);
                                  // Type 20 on chip #2 (index 1) is given version 2, newer than
                                  // the instrument's 1, so it must be written.
                                  PackageRecord& chip2Loader = *FindRecord(r, 20);
                                  chip2Loader.versionNumber = 2;
                                  FillLines(chip2Loader, "A5");
                                  // Version 0 is older than the instrument's type 21, which must
                                  // be kept.
                                  FindRecord(r, 21)->versionNumber = 0;
                                  // New lines but the same version 1: the instrument's type 19
                                  // must stay as it is.
                                  FillLines(*FindRecord(r, 19), "19");
                                }});
  ASSERT_TRUE(Plan(path));
  EXPECT_FALSE(Section(0, 8)) << "not in the package";
  // The kept loaders, type 19 on chip 0 and type 21 on chip 2, keep version 1, stay unmodified and
  // leave block 0 unmarked.
  for (const auto& [chip, type] : {std::pair{0, 19}, {2, 21}}) {
    const SectionRecord* loader = Section(chip, type);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->version, 1);
    EXPECT_FALSE(loader->modified);
    EXPECT_FALSE(Marked(chip, 0));
  }
  const SectionRecord* newer = Section(1, 20);
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->version, 2);
  EXPECT_TRUE(newer->modified);
  // The newer loader's four blocks from block 0 on chip index 1 hold its "A5" lines.
  ExpectPlaced(1, 0, QVector<QByteArray>(4, QByteArray("A5").repeated(kBlockBytes)));
  EXPECT_TRUE(Section(0, 16) && Section(0, 16)->modified);
  // A full restore sets the overwriteAll flag of the job's work.
  EXPECT_TRUE(work_.overwriteAll);
}

// A settings package: its sections go where the instrument keeps them; one
// that grew or changed version refuses the whole package, unless a power
// user skips it.
struct SettingsCase : NamedCase {
  // How many blocks the package's checklists (type 10) bring; the instrument keeps 64.
  int checklistBlocks;
  int profileVersion;  // 0: no type-36 record
  // Copied into settings.powerUserMode, which lets a grown section be skipped instead of refusing
  // the package.
  bool powerUser;
  // Questions expected in order, each with its answer.
  QList<Box> boxes;
  // Whether Plan must succeed; if not, the settings incompatibility stop is expected.
  bool planned;
  // Whether the checklists must be marked and placed at the instrument's 2128.
  bool checklistsWritten;
};

class SettingsPackageTest : public PlanTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsPackageTest, SectionsKeepTheInstrumentsPlace) {
  const SettingsCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), 3);  // checklists: 64 blocks at 2128
  P().settings.powerUserMode = c.powerUser;
  const QString path = Package({.typeLine = kTypeSettingsBackup, .edit = [&](Records& r) {
                                  // Only the checklists, the version record and the profile are
                                  // kept, so each case tests just those.
                                  KeepOnly(r, {10, 12, 36});
                                  if (c.profileVersion == 0) RemoveRecords(r, 36);
                                  if (c.profileVersion) FindRecord(r, 36)->versionNumber = c.profileVersion;
                                  PackageRecord& checklists = *FindRecord(r, 10);
                                  // Block 300 in the package is ignored: a settings section goes
                                  // where the instrument keeps it, and 300 must stay unmarked.
                                  checklists.startingBlock = 300;
                                  FillLines(checklists, "0C", c.checklistBlocks);
                                }});
  ExpectBoxes(c.boxes);
  if (!c.planned) ExpectStop(QStringLiteral("Settings file is not compatible with this device's firmware version."));
  EXPECT_EQ(Plan(path), c.planned);
  Ui().VerifyAllAnswered();
  // A refused package is fully checked by the stop and the boxes.
  if (!c.planned) return;
  const SectionRecord* checklists = Section(0, 10);
  ASSERT_TRUE(checklists);
  EXPECT_EQ(checklists->startBlock, 2128);
  // The block count stays the instrument's 64 even when the package brings fewer, as Smaller's 40
  // shows.
  EXPECT_EQ(checklists->blockTotal, 64);
  EXPECT_EQ(checklists->modified, c.checklistsWritten);
  EXPECT_EQ(Marked(0, 2128), c.checklistsWritten);
  if (c.checklistsWritten) ExpectPlaced(0, 2128, QVector<QByteArray>(c.checklistBlocks, QByteArray("0C").repeated(kBlockBytes)));
  EXPECT_FALSE(Marked(0, 300));
}

// The power user's question about a checklist section that no longer fits; Yes skips that section.
const Box kGrew{"Continue with Error?",
                "Error: Settings file section Checklists/Data Panels (ID=10) is not compatible with instrument firmware. "
                "\r\n(Section's size in flash got smaller.) Continue upload?",
                MbAnswer::Yes};

// 64 or 40 blocks fit and are written; 65 blocks refuse the package unless a power user skips it;
// a profile version of 3 against the instrument's 2 refuses it too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPackageTest,
    ::testing::Values(SettingsCase{"Moved", 64, 2, false, {}, true, true},
                      SettingsCase{"Smaller", 40, 0, false, {}, true, true},
                      SettingsCase{"Grew", 65, 0, false, {}, false, false},
                      SettingsCase{"GrewPowerUserSkips", 65, 0, true, {kGrew}, true, false},
                      SettingsCase{"GrewPowerUserAborts", 65, 0, true, {Answer(kGrew, MbAnswer::No)}, false, false},
                      SettingsCase{"VersionChanged", 64, 3, false, {}, false, false}),
    CaseName());

// An "M" record moves a section: the old blocks fill the first part of the
// new place; one that must not be truncated refuses a smaller place.
struct MoveCase : NamedCase {
  // The size of the new place, against the 16 blocks the profile holds now.
  int blocks;
  // Nonzero when the section must not be truncated.
  int keepWhole;
  // Whether Plan must succeed; if not, the cannot-be-truncated stop is expected.
  bool planned;
};

class MoveRecordTest : public PlanTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveRecordTest, OldBlocksFillTheNewPlace) {
  const MoveCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), 3);  // type 36: 16 blocks at 5376
  const QString path = Package({.edit = [&](Records& r) {
    SetVersionRecord(r, 3, 1, 0, 0, 0);
    PackageRecord& profile = *FindRecord(r, 36);
    // An 'M' record with no lines moves the existing section instead of bringing data.
    profile.marker = 'M';
    profile.hexLines.clear();
    profile.startingBlock = 5400;
    profile.numberOfBlocks = c.blocks;
    profile.keepWhole = c.keepWhole;
  }});
  if (!c.planned) ExpectStop(QStringLiteral("Data will not fit in new location and cannot be truncated!"));
  EXPECT_EQ(Plan(path), c.planned);
  Ui().VerifyAllAnswered();
  if (!c.planned) return;
  // Old blocks fill the front of the new place: Grows copies all 16 of 20 blocks, ShrinksTruncated
  // only the first 10.
  const int copied = std::min(c.blocks, 16);
  for (int b = 0; b < copied; ++b) {
    EXPECT_TRUE(Marked(0, 5400 + b));
    EXPECT_EQ(Cached(0, 5400 + b), Flash(0, 5376 + b));
  }
  // When the place grows, the blocks past the copied ones are left alone: never read from the
  // instrument and not planned.
  for (int b = copied; b < c.blocks; ++b) EXPECT_FALSE(Chip(0).blocks[5400 + b].loaded) << "neither read nor written";
  EXPECT_EQ(SectionsOfType(0, 36), 1);
  const SectionRecord* profile = Section(0, 36);
  EXPECT_EQ(profile->startBlock, 5400);
  EXPECT_EQ(profile->blockTotal, c.blocks);
  EXPECT_TRUE(profile->modified);
}

// Shrinking to 10 of 16 blocks is refused only when keepWhole is set.
INSTANTIATE_TEST_SUITE_P(Cases, MoveRecordTest,
                         ::testing::Values(MoveCase{"Grows", 20, 1, true}, MoveCase{"ShrinksTruncated", 10, 0, true},
                                           MoveCase{"CannotBeTruncated", 10, 1, false}),
                         CaseName());

// An older magnetometer firmware is loaded only when the user (or an
// unattended upgrade) agrees; a refusal restores the version the program
// knows.
struct EdcCase : NamedCase {
  // Passed as TransferJobInputs::autoUpgrade; an unattended run goes ahead without the question.
  bool autoUpgrade;
  // MbAnswer::Yes or No for the downgrade question.
  int answer;  // 0: not asked
  // Whether Plan must succeed; if not, a cancel stop is expected.
  bool planned;
};

class EdcDowngradeTest : public PlanTest, public ::testing::WithParamInterface<EdcCase> {};

TEST_P(EdcDowngradeTest, AskedUnlessUnattended) {
  const EdcCase& c = GetParam();
  // The package keeps only the version record and the magnetometer's type 34 record.
  Connected(QStringLiteral("efis-r4"), 16);  // the EDC runs 2.1.0.4
  const QString path = Package({.edit = [](Records& r) {
    KeepOnly(r, {12, 34});
    FindRecord(r, 34)->values = {1, 0, 0, 0};
  }});
  if (c.answer)
    Ui().ExpectBox(QStringLiteral("Overwrite new firmware with old?"),
                   QStringLiteral("Are you sure you want to overwrite newer EDC firmware (version 2.1.0.4) with older EDC "
                                  "firmware (version 1.0.0.0)?"),
                   c.answer);
  if (!c.planned) ExpectStop(kCanceled, true);
  TransferJobInputs in;
  in.autoUpgrade = c.autoUpgrade;
  EXPECT_EQ(Plan(path, in), c.planned);
  Ui().VerifyAllAnswered();
  EXPECT_EQ(FormatVersion(P().link.learned.edcVersion), c.planned ? QStringLiteral("1.0.0.0") : QStringLiteral("2.1.0.4"));
  // An unattended run records the question's text in the log with an "AutoUpgrade:" prefix instead
  // of asking.
  EXPECT_EQ(Log().contains("AutoUpgrade: \"Are you sure you want to overwrite newer EDC firmware"), c.autoUpgrade);
}

INSTANTIATE_TEST_SUITE_P(Cases, EdcDowngradeTest,
                         ::testing::Values(EdcCase{"Yes", false, MbAnswer::Yes, true},
                                           EdcCase{"No", false, MbAnswer::No, false},
                                           EdcCase{"Unattended", true, 0, true}),
                         CaseName());

// With "PromptHigherDatamap" a section older than the instrument's is
// written only when the user agrees; declining either skips it or aborts.
struct HigherCase : NamedCase {
  // Questions expected in order; Prompt::kNoAnswer stands for nobody answering.
  QList<Box> boxes;
  // Whether Plan must succeed; if not, the "Upload has been aborted" stop is expected.
  bool planned;
  // Whether the older section must be marked at 5376 and take version 1.
  bool written;
};

class HigherDatamapTest : public PlanTest, public ::testing::WithParamInterface<HigherCase> {};

TEST_P(HigherDatamapTest, OlderSectionNeedsConsent) {
  const HigherCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), 3);  // type 36 has version 2
  // Only with this setting does an older section raise the overwrite question.
  P().settings.promptHigherDatamap = true;
  const QString path = Package({.edit = [](Records& r) {
    KeepOnly(r, {12, 36});
    SetVersionRecord(r, 3, 1, 0, 0, 0);
    // Version 1 against the instrument's 2 makes the package's section the older one.
    FindRecord(r, 36)->versionNumber = 1;
    FillLines(*FindRecord(r, 36), "36");
  }});
  ExpectBoxes(c.boxes);
  if (!c.planned) ExpectStop(QStringLiteral("Upload has been aborted"));
  EXPECT_EQ(Plan(path), c.planned);
  Ui().VerifyAllAnswered();
  if (!c.planned) return;
  EXPECT_EQ(Marked(0, 5376), c.written);
  // A skip keeps the instrument's version 2 in the single type 36 entry.
  EXPECT_EQ(Section(0, 36)->version, c.written ? 1 : 2);
  EXPECT_EQ(SectionsOfType(0, 36), 1);
}

// The first question, about overwriting a newer section with the package's older one.
const Box kOverwrite{"Overwrite?",
                     "Your version of \"Section 36\" is newer than the version you are trying to upload. \r\nOverwrite anyway?",
                     MbAnswer::Yes};
// Asked after a No to the overwrite question: Yes aborts the upload, No skips the section.
const Box kAbort{"Abort upload?", "Do you wish to abort this upload?", MbAnswer::Yes};

// Yes overwrites; No then No skips; No then Yes aborts; no answer to either aborts as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, HigherDatamapTest,
    ::testing::Values(HigherCase{"Overwrite", {kOverwrite}, true, true},
                      HigherCase{"Skip", {Answer(kOverwrite, MbAnswer::No), Answer(kAbort, MbAnswer::No)}, true, false},
                      HigherCase{"Abort", {Answer(kOverwrite, MbAnswer::No), kAbort}, false, false},
                      HigherCase{"NobodyThere",
                                 {Answer(kOverwrite, Prompt::kNoAnswer), Answer(kAbort, Prompt::kNoAnswer)},
                                 false,
                                 false}),
    CaseName());

// A display's package carries the magnetometer's sections; an instrument
// without one takes the rest and leaves those out.
TEST_F(PlanTest, SectionsOfAnAbsentChipAreLeftOut) {
  // An EFIS-R4 without a magnetometer; the question about the missing EDC is answered Yes to go
  // on.
  Connected(QStringLiteral("efis-r4-noedc"), 16, {},
            {{"EDC Not Detected - Continue?", "Do you wish to continue this operation?", MbAnswer::Yes}});
  // The package comes from the preset that has the magnetometer, so it carries sections for a chip
  // this instrument lacks.
  const sim::InstrumentModel withEdc = *sim::BuildPreset(QStringLiteral("efis-r4"));
  Records records = InstrumentRecords(withEdc);
  // Guards the setup: without this record the test would show nothing left out.
  ASSERT_TRUE(FindRecord(records, 5, 5)) << "the package brings the magnetometer's firmware";
  const QString path = WritePackage(t_.env.appData() + QStringLiteral("with-edc.efs"), withEdc,
                                    {.edit = [](Records& r) { KeepOnly(r, {5, 12, 34}); }});
  // The serial number comes from the package's preset, while the version matches the display's
  // own.
  Ui().ExpectBox(QStringLiteral("Re-upload 5.4.0.2 firmware?"), QStringLiteral("(serial number 41235)"), MbAnswer::Yes);
  ASSERT_TRUE(Plan(path));
  Ui().VerifyAllAnswered();
  // Chip 4, the magnetometer's index, stays absent and gets no entries.
  EXPECT_FALSE(Chip(4).present);
  EXPECT_TRUE(Chip(4).sections.isEmpty());
  EXPECT_EQ(FormatVersion(P().link.learned.edcVersion), QStringLiteral("0.0.0.0"));
  EXPECT_TRUE(work_.loadWith.empty());
}

// The same firmware again is asked about unless the magnetometer does not
// run it yet: the magnetometer's version as the instrument reports it (its
// entry on chip 4) is compared with the instrument's, whichever of the
// package's version and magnetometer records comes first. The package brings
// the magnetometer firmware of its own version.
struct EdcReuploadCase : NamedCase {
  bool edcOnThisFirmware;  // else it runs 2.1.0.4
  // Whether the type 34 record goes in front of the version record or after it.
  bool edcRecordFirst;
  // Whether the re-upload question comes; it is answered No, which cancels.
  bool asked;
};

class EdcReuploadTest : public PlanTest, public ::testing::WithParamInterface<EdcReuploadCase> {};

TEST_P(EdcReuploadTest, AskedWhenTheMagnetometerRunsThisFirmwareToo) {
  const EdcReuploadCase& c = GetParam();
  Connected(QStringLiteral("efis-r4"), 16, [&](sim::InstrumentModel& m) {  // 5.4.0.2
    if (c.edcOnThisFirmware) SetDatamapEntry(m, 4, 34, {5, 4, 0, 2});
  });
  const QString path = Package({.edit = [&](Records& r) {
    KeepOnly(r, {12, 34});
    PackageRecord edc = *FindRecord(r, 34);
    edc.values = {5, 4, 0, 2};
    RemoveRecords(r, 34);
    // The record is taken out and put back first or last, so both orders are covered.
    r.insert(c.edcRecordFirst ? r.begin() : r.end(), edc);
  }});
  if (c.asked) {
    Ui().ExpectBox(QStringLiteral("Re-upload 5.4.0.2 firmware?"), QStringLiteral("(serial number 41234)"), MbAnswer::No);
    ExpectStop(kCanceled, true);
  }
  // Plan fails exactly when the question was asked, since the answer is No.
  EXPECT_EQ(Plan(path), !c.asked);
  Ui().VerifyAllAnswered();
}

// The question follows only the magnetometer's version; the record order never changes it.
INSTANTIATE_TEST_SUITE_P(Cases, EdcReuploadTest,
                         ::testing::Values(EdcReuploadCase{"SameVersionRecordFirst", true, false, true},
                                           EdcReuploadCase{"SameMagnetometerRecordFirst", true, true, true},
                                           EdcReuploadCase{"OlderVersionRecordFirst", false, false, false},
                                           EdcReuploadCase{"OlderMagnetometerRecordFirst", false, true, false}),
                         CaseName());

// Reading the instrument's old data can fail or be cancelled; either stops
// the job before anything is written, and the program's version is restored.
TEST_F(PlanTest, FailedReadOfOldDataStopsTheJob) {
  Connected(QStringLiteral("ems-r4"), 3);
  const QString path = Package({.edit = [](Records& r) {
    KeepOnly(r, {12, 36});
    SetVersionRecord(r, 3, 1, 0, 0, 0);
    PackageRecord& profile = *FindRecord(r, 36);
    // An 'M' record moves the 16 blocks from 5376 to 5400, which needs them read from the
    // instrument first.
    profile.marker = 'M';
    profile.startingBlock = 5400;
  }});
  // Chip 0 stops answering reads of block 5380, one of the blocks being moved.
  Sim().AddFault({.kind = sim::FaultKind::SilentChip, .packetKind = 'R', .chip = 0, .block = 5380});
  ExpectStop(QStringLiteral("Error Attempting to read from Device!"));
  EXPECT_FALSE(Plan(path));
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(P().transfer.job.out.stoppedBeforeWriting);
  EXPECT_EQ(FormatVersion(P().link.learned.instrumentVersion), QStringLiteral("3.0.0.7"));
}

TEST_F(PlanTest, ClosingTheWindowWhilePreparingCancels) {
  Connected(QStringLiteral("ems-r4"), 3);
  const QString path = Package({.edit = [](Records& r) {
    KeepOnly(r, {36});
    FindRecord(r, 36)->marker = 'M';
    FindRecord(r, 36)->startingBlock = 5400;
  }});
  // Prepare runs first, then the job is cancelled, then Pass runs the package pass against the
  // cancelled job.
  Prepare(path);
  P().transfer.jobControl->Cancel();
  ExpectStop(kCanceled, true);
  // Pass fails with a cancel stop, and the outputs say nothing was written.
  EXPECT_FALSE(Pass());
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(P().transfer.job.out.stoppedBeforeWriting);
}

}  // namespace
}  // namespace orvane::test
