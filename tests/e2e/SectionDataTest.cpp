// Where the new contents of an uploaded section come from: calibration
// images, the lockdown record, the PSoC2 table, checklists in the other
// format, and the sections that go into the load-with writes.
#include <QCryptographicHash>

#include "e2e/PlanFixture.h"
#include "link/Crc16.h"
#include "sim/Contents.h"
#include "support/NamedCase.h"
#include "transfer/ChecklistConversion.h"

namespace orvane::test {
namespace {

// Calibration sections of a firmware package are written only when their
// version differs; the negated versions of a backup always differ and are
// restored positive.
struct CalibrationCase : NamedCase {
  QString typeLine;
  int version;
  bool written;
  int finalVersion;
};

class CalibrationTest : public PlanTest, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(CalibrationTest, WrittenWhenTheVersionDiffers) {
  const CalibrationCase& c = GetParam();
  Connected(QStringLiteral("efis-r4"), 16);  // type 9: version 1, blocks 2112-2115
  const QString path = Package({.typeLine = c.typeLine, .edit = [&](Records& r) {
                                  PackageRecord& calibration = *FindRecord(r, 9);
                                  calibration.versionNumber = c.version;
                                  FillLines(calibration, "5A");
                                }});
  ASSERT_TRUE(Plan(path));
  const SectionRecord* calibration = Section(0, 9);
  ASSERT_TRUE(calibration);
  EXPECT_EQ(calibration->version, c.finalVersion);
  EXPECT_EQ(calibration->modified, c.written);
  for (int b = 2112; b < 2116; ++b) {
    EXPECT_EQ(Marked(0, b), c.written) << b;
    if (c.written) {
      EXPECT_EQ(Cached(0, b), QByteArray("5A").repeated(kBlockBytes));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationTest,
    ::testing::Values(CalibrationCase{"SameVersion", kTypeUpgrade, 1, false, 1},
                      CalibrationCase{"OtherVersion", kTypeUpgrade, 2, true, 2},
                      CalibrationCase{"BackupVersion", kTypeUpgrade, -1, true, 1},
                      CalibrationCase{"FullRestore", kTypeOverwriteAll, -1, true, 1}),
    CaseName());

// A newer loader comes as a companion section; its lines and the sections
// loaded with it go into the load-with writes. The companion's place gets its
// old blocks back in the image (written after the reset); a load-with section
// first copies the instrument's old blocks into the load-with writes, then
// its lines — except where an earlier record has already filled the target.
TEST_F(PlanTest, CompanionAndItsLoadWithSectionsGoIntoTheLoadWithWrites) {
  Connected(QStringLiteral("efis-r4"), 16);  // chip 0's loader (type 19) has version 1; fonts (type 8) at 5120
  PackageRecord companion, loadedWith, overFonts, orphan;
  const QString path = Package({.edit = [&](Records& r) {
    KeepOnly(r, {8, 12});
    companion.sectionId = 24;
    companion.sectionName = QStringLiteral("New loader");
    companion.versionNumber = 2;
    companion.startingBlock = 300;
    FillLines(companion, "C1", 2);
    loadedWith = companion;
    loadedWith.sectionId = 45;
    loadedWith.loadWithSectionId = 24;
    loadedWith.startingBlock = 310;
    FillLines(loadedWith, "D2", 2);
    overFonts = loadedWith;
    overFonts.sectionId = 47;
    overFonts.startingBlock = 5120;  // filled by the fonts record before it
    FillLines(overFonts, "E3", 2);
    orphan = loadedWith;
    orphan.sectionId = 46;
    orphan.loadWithSectionId = 25;  // not loaded
    orphan.startingBlock = 320;
    for (const PackageRecord& added : {companion, loadedWith, overFonts, orphan}) r.push_back(added);
  }});
  ASSERT_TRUE(Plan(path));
  QMap<int, QByteArrayList> writes;  // block -> its load-with writes in order
  for (const PlanWrite& w : work_.loadWith) {
    EXPECT_EQ(w.chip, 0);
    writes[w.block] << w.hex;
  }
  EXPECT_EQ(writes.keys(), (QList<int>{300, 301, 310, 311, 5120, 5121}));
  EXPECT_EQ(writes[300], QByteArrayList{QByteArray("C1").repeated(kBlockBytes)});
  EXPECT_EQ(writes[311], (QByteArrayList{Flash(0, 311), QByteArray("D2").repeated(kBlockBytes)}))
      << "the old contents, then the package's lines";
  EXPECT_EQ(writes[5121], QByteArrayList{QByteArray("E3").repeated(kBlockBytes)});
  EXPECT_TRUE(work_.chipsTouched[0]);
  EXPECT_FALSE(work_.chipsTouched[1]);
  EXPECT_EQ(work_.lastWhichChip, 1);
  for (int block : {300, 301}) {
    EXPECT_TRUE(Marked(0, block)) << block;
    EXPECT_EQ(Cached(0, block), Flash(0, block)) << "the companion's place holds its old blocks after the reset";
  }
  for (int block : {310, 311, 320}) EXPECT_FALSE(Marked(0, block)) << block;
  EXPECT_EQ(Cached(0, 311), QByteArray("D2").repeated(kBlockBytes)) << "what the block holds from the reset on";
  EXPECT_EQ(Cached(0, 5121), Flash(0, 5121)) << "the image keeps the fonts record's block";
}

// The lockdown section: an unlocked instrument takes the package's record at
// once; a settings package that clears the lock writes zeros; a locked
// instrument asks for the manufacturer's settings file.
TEST_F(PlanTest, UnlockedInstrumentTakesTheLockdownSectionWithoutAQuestion) {
  Connected(QStringLiteral("efis-r4"), 16);  // lockdown record: one block at 2192
  const QString path = Package({.edit = [](Records& r) {
    KeepOnly(r, {12, 44});
    FillLines(*FindRecord(r, 44), "7E");
  }});
  ASSERT_TRUE(Plan(path));
  ExpectPlaced(0, 2192, {QByteArray("7E").repeated(kBlockBytes)});
  EXPECT_TRUE(P().transfer.job.out.oemSettingsFile.isEmpty());
}

TEST_F(PlanTest, SettingsPackageThatClearsTheLockWritesZeros) {
  Connected(QStringLiteral("efis-r4"), 16);
  const QString path = Package({.typeLine = kTypeSettingsBackup, .edit = [](Records& r) {
                                  KeepOnly(r, {12, 44});
                                  FillLines(*FindRecord(r, 44), "7E");
                                }});
  TransferJobInputs in;
  in.clearLockdown = true;
  ASSERT_TRUE(Plan(path, in));
  ExpectPlaced(0, 2192, {QByteArray(kHexLineDigits, '0')});
}

// A byte image as the hex lines of a record.
QVector<QByteArray> HexLines(const QByteArray& bytes) {
  QVector<QByteArray> lines;
  for (qsizetype at = 0; at < bytes.size(); at += kBlockBytes) lines << bytes.mid(at, kBlockBytes).toHex().toUpper();
  return lines;
}

enum class OemFile { NotAsked, NoneChosen, WrongPassword, Unlock };

struct LockedCase : NamedCase {
  int answer;
  OemFile file;
  const char* stop;  // empty: planned
};

class LockedInstrumentTest : public PlanTest, public ::testing::WithParamInterface<LockedCase> {};

// The instrument's record locks with password "n123ov" for serial 52001.
TEST_P(LockedInstrumentTest, AsksForTheManufacturersSettingsFile) {
  const LockedCase& c = GetParam();
  Connected(QStringLiteral("efis-r4a"), 1);
  const QString path = Package({.edit = [](Records& r) { KeepOnly(r, {12, 44}); }});
  // The manufacturer's settings file for this firmware: an unlock record.
  sim::LockdownContents unlock{.password = c.file == OemFile::WrongPassword ? "other" : "n123ov", .serialText = "52001"};
  const QString oemFile = WritePackage(t_.env.appData() + QStringLiteral("oem.efs"), model_,
                                       {.typeLine = kTypeSettingsBackup, .edit = [&](Records& r) {
                                          KeepOnly(r, {12, 44});
                                          FindRecord(r, 44)->hexLines = HexLines(sim::LockdownRecord(unlock, kBlockBytes));
                                        }});
  Ui().ExpectBox(QStringLiteral("Do you have a matching manufacturer-approved settings file?"),
                 QStringLiteral("The settings on this unit have been locked by manufacturer: \r\nORVANE AIRCRAFT WORKS\r\n\r\n"
                                "To get latest firmware and manufacturer-approved settings:\r\nCall 555 0100 for service"),
                 c.answer);
  if (c.file != OemFile::NotAsked)
    Ui().Expect({PromptKind::OpenFile, {}, QStringLiteral("OEM Settings File (*.efs)"),
                 c.file == OemFile::NoneChosen ? QString() : oemFile});
  const QString stop = QString::fromLatin1(c.stop);
  if (!stop.isEmpty()) ExpectStop(stop);
  EXPECT_EQ(Plan(path), stop.isEmpty());
  Ui().VerifyAllAnswered();
  const TransferJobOutputs& out = P().transfer.job.out;
  EXPECT_EQ(out.stoppedBeforeWriting, !stop.isEmpty());
  EXPECT_EQ(out.oemSettingsFile, c.file == OemFile::Unlock ? oemFile : QString());
  EXPECT_EQ(out.oemSettingsClearsLockdown, c.file == OemFile::Unlock);
  // Its jobs load only the bytes that passed verification.
  EXPECT_EQ(out.oemSettingsSha256,
            c.file == OemFile::Unlock ? QCryptographicHash::hash(ReadAll(oemFile), QCryptographicHash::Sha256) : QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedInstrumentTest,
    ::testing::Values(LockedCase{"NoFile", MbAnswer::No, OemFile::NotAsked,
                                 "Please try this operation again when you have the latest manufacturer-approved \r\n"
                                 "settings for this firmware update.\r\n\r\nTo get latest firmware and "
                                 "manufacturer-approved settings: \r\nCall 555 0100 for service"},
                      LockedCase{"NoFileChosen", MbAnswer::Yes, OemFile::NoneChosen, "User canceled upload"},
                      LockedCase{"OtherManufacturersFile", MbAnswer::Yes, OemFile::WrongPassword,
                                 "This OEM settings file is not intended for your instrument."},
                      LockedCase{"UnlockFile", MbAnswer::Yes, OemFile::Unlock, ""}),
    CaseName());

// An EFIS-R4 moving from 1.1 to 1.2: the PSoC2 calibration table's scale
// values are quartered, rounding halves to the even neighbour.
TEST_F(PlanTest, Psoc2TableIsQuarteredWhenTheFirmwarePasses1Point2) {
  constexpr int kTable = 200;  // type 6 on chip index 1, 4 blocks
  const std::array<std::pair<int, int>, 5> scaled = {{{20, 10}, {22, -10}, {23, 6}, {25, -6}, {28, 7}}};
  Connected(QStringLiteral("efis-r4"), 16, [&](sim::InstrumentModel& m) {
    SetDatamapEntry(m, 0, 12, {1, 1, 0, 0});
    for (const auto& [offset, value] : scaled) m.flash[1][kTable * kBlockBytes + offset] = char(value);
  });
  const QString path = Package({.edit = [](Records& r) {
    KeepOnly(r, {12, 17});
    SetVersionRecord(r, 1, 2, 0, 0, 0);
  }});
  ASSERT_TRUE(Plan(path));
  QByteArray expected = QByteArray::fromHex(Flash(1, kTable));
  for (const auto& [offset, rounded] : {std::pair{20, 2}, {22, -2}, {23, 2}, {25, -2}, {28, 2}}) expected[offset] = char(rounded);
  EXPECT_EQ(Cached(1, kTable), expected.toHex().toUpper());
  EXPECT_TRUE(Marked(1, kTable));
  for (int b = 1; b < 4; ++b) {
    EXPECT_FALSE(Marked(1, kTable + b));
    EXPECT_EQ(Cached(1, kTable + b), Flash(1, kTable + b)) << "loaded for the section's CRC";
  }
  const SectionRecord* table = Section(1, 6);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->version, 1);
  EXPECT_TRUE(table->modified);
}


// A calibration image of the layout with unit areas: two halves, each with a
// header (unit area length, EEPROM size, layout version, little-endian) and
// the unit area's CRC behind it, big-endian.
QByteArray CalibrationHalf(int halfBytes, int unitBytes, int eepromSize, int layout, char fill, bool validCrc) {
  QByteArray half(halfBytes, fill);
  for (int i = 8; i < unitBytes; ++i) half[i] = char(i * 7 + fill);
  const auto put16 = [&](int at, int value) {
    half[at] = char(value & 0xFF);
    half[at + 1] = char(value >> 8);
  };
  half[0] = fill;
  half[1] = fill;
  put16(2, unitBytes);
  put16(4, eepromSize);
  put16(6, layout);
  const uint16_t crc = Crc16(half.left(unitBytes)) ^ (validCrc ? 0 : 1);
  half[unitBytes] = char(crc >> 8);
  half[unitBytes + 1] = char(crc & 0xFF);
  return half;
}


// A settings backup of a calibration image keeps each half's unit area of
// the instrument, after checking its CRC, and takes the rest of the half from
// the package.
struct MergeCase : NamedCase {
  int instrumentVersion;
  int instrumentEeprom;
  int instrumentLayout;
  bool validCrc;
  const char* stop;  // empty: merged
};

class CalibrationMergeTest : public PlanTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(CalibrationMergeTest, UnitAreaStaysTheInstruments) {
  const MergeCase& c = GetParam();
  constexpr int kStart = 2116, kBlocks = 8, kHalf = 4 * kBlockBytes, kUnit = 100;  // the EMS-R4's type 30
  const QByteArray instrument = CalibrationHalf(kHalf, kUnit, c.instrumentEeprom, c.instrumentLayout, 'i', c.validCrc) +
                                CalibrationHalf(kHalf, kUnit, c.instrumentEeprom, c.instrumentLayout, 'j', c.validCrc);
  Connected(QStringLiteral("ems-r4"), 3, [&](sim::InstrumentModel& m) {
    SetDatamapEntry(m, 0, 30, {c.instrumentVersion, kStart, kBlocks, 0});
    m.flash[0].replace(kStart * kBlockBytes, instrument.size(), instrument);
  });
  // The package's own unit areas are shorter: its bytes from 60 on are its data.
  const QByteArray package = CalibrationHalf(kHalf, 60, 512, 1, 'p', true) + CalibrationHalf(kHalf, 60, 512, 1, 'q', true);
  const QString path = Package({.typeLine = kTypeSettingsBackup, .edit = [&](Records& r) {
                                  KeepOnly(r, {12, 30});
                                  PackageRecord& calibration = *FindRecord(r, 30);
                                  calibration.versionNumber = 4096 + 3;
                                  calibration.hexLines = HexLines(package);
                                }});
  const QString stop = QString::fromLatin1(c.stop);
  if (!stop.isEmpty()) ExpectStop(stop);
  EXPECT_EQ(Plan(path), stop.isEmpty());
  Ui().VerifyAllAnswered();
  if (!stop.isEmpty()) return;
  QByteArray expected = package;
  for (int half = 0; half < 2; ++half)
    expected.replace(half * kHalf, kUnit + 2, instrument.mid(half * kHalf, kUnit + 2));
  ExpectPlaced(0, kStart, HexLines(expected));
  EXPECT_EQ(Section(0, 30)->version, 4096 + 3);
}

const char* const kTooOld = "Cannot load settings backup because firmware on this instrument is too old.\r\n"
                            "Please upgrade the instrument's firmware.";

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationMergeTest,
    ::testing::Values(MergeCase{"Merged", 4096 + 3, 512, 1, true, ""},
                      MergeCase{"NewerInstrumentLayout", 4096 + 3, 512, 2, true, ""},
                      MergeCase{"OtherEepromSize", 4096 + 3, 1024, 1, true,
                                "Cannot load settings backup: invalid unit eeprom size."},
                      MergeCase{"OlderInstrumentLayout", 4096 + 3, 512, 0, true, kTooOld},
                      MergeCase{"OldLayoutInstrument", 3, 512, 1, true, kTooOld},
                      MergeCase{"BadUnitCrc", 4096 + 3, 512, 1, false,
                                "Cannot load settings backup: old eeprom CRC is invalid."}),
    CaseName());

// An image of the older layout from a settings or RMA backup keeps this
// instrument's unit bytes in the first block of each half; every other byte
// is the package's
// (here the settings of another instrument, all 0x70). The factory
// calibration's halves start at blocks 0 and 2 (unit bytes 19-24), the user
// settings' at 0 and 64 (bytes 33-34; this instrument's 8 blocks hold only
// the first half).
struct UnitBytesCase : NamedCase {
  QString typeLine;
  int type;
  int start;
  int blocks;
  int version;
  QList<int> unitBlocks;
  int firstByte;
  int lastByte;
};

class UnitBytesTest : public PlanTest, public ::testing::WithParamInterface<UnitBytesCase> {};

TEST_P(UnitBytesTest, OldLayoutKeepsTheInstrumentsUnitBytes) {
  const UnitBytesCase& c = GetParam();
  Connected(QStringLiteral("efis-r4a"), 1);
  const QString path = Package({.typeLine = c.typeLine, .edit = [&](Records& r) {
                                  KeepOnly(r, {12, c.type});
                                  PackageRecord& calibration = *FindRecord(r, c.type);
                                  calibration.versionNumber = c.version;
                                  FillLines(calibration, "70");
                                }});
  ASSERT_TRUE(Plan(path));
  Ui().VerifyAllAnswered();
  QVector<QByteArray> expected;
  for (int b = 0; b < c.blocks; ++b) {
    QByteArray line = QByteArray("70").repeated(kBlockBytes);
    if (c.unitBlocks.contains(b)) {
      const QByteArray own = Flash(0, c.start + b);
      line.replace(2 * c.firstByte, 2 * (c.lastByte - c.firstByte + 1), own.mid(2 * c.firstByte, 2 * (c.lastByte - c.firstByte + 1)));
    }
    expected << line;
  }
  ExpectPlaced(0, c.start, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UnitBytesTest,
    ::testing::Values(UnitBytesCase{"SettingsFactoryCalibration", kTypeSettingsBackup, 9, 2112, 4, 2, {0, 2}, 19, 24},
                      UnitBytesCase{"SettingsUserSettings", kTypeSettingsBackup, 30, 2116, 8, 4, {0}, 33, 34},
                      UnitBytesCase{"RmaUserSettings", kTypeRmaSettingsBackup, 30, 2116, 8, 4, {0}, 33, 34}),
    CaseName());

// Checklists in the other format than the instrument's area are converted
// once placed — by the conversion the caller installed; without one, or when
// it fails, the package is refused.
class FakeConversion : public ChecklistConversion {
 public:
  explicit FakeConversion(bool succeeds) : succeeds_(succeeds) {}
  bool ConvertChecklistArea(Program& program, const ChecklistArea& instrumentArea, int newBlocks,
                            bool packageHoldsFiveList) override {
    calls << QStringLiteral("%1 %2 %3 %4").arg(instrumentArea.startBlock).arg(instrumentArea.blockTotal).arg(newBlocks).arg(packageHoldsFiveList);
    placedBefore = program.link.chips[0].blocks[2128].marked;
    return succeeds_;
  }
  QStringList calls;
  bool placedBefore = false;

 private:
  bool succeeds_;
};

struct ConversionCase : NamedCase {
  int installed;  // 0 none, 1 succeeding, 2 failing
  const char* stop;
};

class ChecklistConversionTest : public PlanTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ChecklistConversionTest, FiveListSettingsIntoAMenuArea) {
  const ConversionCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), 3);  // its checklist area is in the menu format (version 1)
  FakeConversion conversion(c.installed == 1);
  P().transfer.checklistConversion = c.installed ? &conversion : nullptr;
  const QString path = Package({.typeLine = kTypeSettingsBackup, .edit = [](Records& r) {
                                  KeepOnly(r, {12, 10});
                                  FindRecord(r, 10)->versionNumber = 0;
                                }});
  const QString stop = QString::fromLatin1(c.stop);
  if (!stop.isEmpty()) ExpectStop(stop);
  EXPECT_EQ(Plan(path), stop.isEmpty());
  Ui().VerifyAllAnswered();
  P().transfer.checklistConversion = nullptr;
  EXPECT_EQ(conversion.calls, c.installed ? QStringList{QStringLiteral("2128 64 64 1")} : QStringList{});
  if (c.installed) {
    EXPECT_TRUE(conversion.placedBefore) << "the package's data is in the area first";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChecklistConversionTest,
    ::testing::Values(ConversionCase{"Converted", 1, ""},
                      ConversionCase{"NoConversion", 0, "stored in another format than the instrument's, and this "
                                                        "program cannot convert them yet."},
                      ConversionCase{"ConversionFails", 2, "could not be converted to the instrument's checklist format."}),
    CaseName());

// Without exactly one checklist area on the instrument (the EMS-R4's area
// entry given another type, or its engine profile's entry made a second
// area) the user is told, as the checklist editor tells it, and the
// package's checklists are placed as any other section: there is no format
// to convert them to.
struct AreaCase : NamedCase {
  int retypeFrom, retypeTo;  // the instrument's datamap entry of one type given another
  int start;                 // where the package's checklist section goes
  const char* title;
  const char* text;
};

class ChecklistAreaTest : public PlanTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(ChecklistAreaTest, MissingOrDoubledAreaIsReported) {
  const AreaCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), 3, [&](sim::InstrumentModel& m) {
    QByteArray& flash = m.flash[0];
    const qsizetype map = qsizetype(m.chips[0].datamapStart) * kBlockBytes;
    for (int i = 0; i < (uint8_t(flash[map]) << 8 | uint8_t(flash[map + 1])); ++i) {
      const qsizetype at = map + 2 + i * 10;
      if (flash[at] == 0 && flash[at + 1] == c.retypeFrom) flash[at + 1] = char(c.retypeTo);
    }
  });
  const QString path = Package({.edit = [&](Records& r) {
    KeepOnly(r, {12});
    ++FindRecord(r, 12)->values[3];  // newer firmware
    PackageRecord checklists;
    checklists.sectionId = 10;
    checklists.sectionName = QStringLiteral("Checklists");
    checklists.versionNumber = 1;
    checklists.startingBlock = c.start;
    FillLines(checklists, "0A", 2);
    r.push_back(checklists);
  }});
  P().transfer.checklistConversion = nullptr;  // a conversion would be refused: none is asked for
  Ui().ExpectBox(QString::fromLatin1(c.title), QString::fromLatin1(c.text), MbAnswer::Ok);
  ASSERT_TRUE(Plan(path));
  Ui().VerifyAllAnswered();
  ExpectPlaced(0, c.start, {QByteArray("0A").repeated(kBlockBytes), QByteArray("0A").repeated(kBlockBytes)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChecklistAreaTest,
    ::testing::Values(AreaCase{"None", 10, 31, 3000, "No checklist area!",
                               "This device does not contain an area reserved for checklists!"},
                      AreaCase{"Two", 36, 10, 2128, "Two checklist areas!",
                               "Warning: Device contains ambiguous information about where to store checklists"}),
    CaseName());

}  // namespace
}  // namespace orvane::test
