/*
 * Tests package verification on a Program running in a scratch environment. It covers the field
 * order of each file version, the exact error text for each malformed field, line-end and
 * format-version refusals, the product-type check with its power-user override, settings-backup
 * version matching, and the lockdown check. Packages are mostly built as text lines ended by CR
 * LF. Verify fills in a file name and product 16 and checks the bytes directly. The lockdown tests
 * supply the instrument's lock record through FakeLockdown, which counts its reads.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include "link/Crc16.h"
#include "link/HexText.h"
#include "shell/Catalogue.h"
#include "support/TestProgram.h"
#include "transfer/PackageFile.h"
#include "transfer/VerifyPackage.h"

namespace orvane {
namespace {

// 16 characters repeated 8 times give the 128 lowercase hex characters of one 64-byte block, the
// only line length the verifier accepts.
const QByteArray kHexLine = QByteArray("0123456789abcdef").repeated(8);

// Every line, the last included, ends with CR LF, as the writer ends them.
QByteArray Lines(const QStringList& lines) { return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1(); }

// A version-14 package for product 16 with one record of each kind.
QStringList Header14(const QString& type = QStringLiteral("TYPE=UPGRADE")) {
  // Numbers carry blanks on both sides, as the writer prints them, so the reader's trimming is
  // exercised.
  return {QStringLiteral(" 14 "), QStringLiteral(" 16 "), type};
}
QStringList WRecord() {
  // Version-14 field order: marker, section 7, LoadWithSectionID 0, name, overwrite flag, version
  // 3, chip 1, start block 100, one block, then that block's hex line.
  return {"W", "7", "0", "Settings", "TRUE", "3", "1", "100", "1", QString::fromLatin1(kHexLine)};
}
QStringList NRecord(int id, const QStringList& values) {
  // Fields are marker, id, LoadWithSectionID 0, name, flag and chip 1, followed by the four
  // values.
  return QStringList{"N", QString::number(id), "0", "Entry", "TRUE", "1"} + values;
}

class FakeLockdown : public LockdownSource {
 public:
  // Hands over the preset lock record on every call and counts the calls. readable false stands
  // for a failed device read.
  bool ReadLockdownSection(InstrumentLockdown& lockdown) override {
    ++reads;
    lockdown = instrument;
    return readable;
  }
  InstrumentLockdown instrument;
  bool readable = true;
  int reads = 0;
};

class VerifyPackageTest : public ::testing::Test {
 protected:
  // The defaults let Header14 packages pass the product check. VerifyPackageContent works on the
  // given bytes, so the file name is only a label.
  PackageCheck Verify(const QByteArray& content, VerifyPackageRequest request = {}) {
    if (request.fileName.isEmpty()) request.fileName = QStringLiteral("test.efs");
    if (request.expectedProductType == 0) request.expectedProductType = 16;
    return VerifyPackageContent(*tp.program, request, content);
  }
  QString Error(const QByteArray& content, VerifyPackageRequest request = {}) {
    const PackageCheck check = Verify(content, request);
    // The error flag and the text must agree: every refusal has a text and every acceptance has
    // none.
    EXPECT_EQ(check.error, !check.errorText.isEmpty());
    return check.errorText;
  }
  test::TestProgram tp;
};

// A round trip through PackageWriter, a real file and VerifyPackage, which reads the file from
// disk.
TEST_F(VerifyPackageTest, WrittenPackageVerifiesWithItsProductTypeSerialAndVersion) {
  PackageWriter writer(14, 16, kTypeOverwriteAll, true);
  PackageRecord version{'N', 12, 0, QStringLiteral("Version"), QStringLiteral("TRUE")};
  version.values = {5, 4, 0xC2, 1};
  PackageRecord identity{'N', 17, 0, QStringLiteral("Identity"), QStringLiteral("TRUE")};
  // The serial comes out as 0x52345: the 5 of the first value 0x0105 sits above the second value
  // 0x2345, and its 0x01 part does not appear.
  identity.values = {0x0105, 0x2345, 0, 0};
  PackageRecord data{'W', 30, 0, QStringLiteral("Data"), QStringLiteral("ON_VS_CHANGE"), 3, 2, 16, 2};
  data.hexLines = {kHexLine, kHexLine.toUpper()};
  // An M record with no flag and a W record of zero blocks, which has no hex lines, must still
  // read back.
  PackageRecord moved{'M', 9, 0, QStringLiteral("Moved"), QString(), 1, 1, 40, 3};
  PackageRecord empty{'W', 31, 0, QStringLiteral("Empty"), QStringLiteral("FALSE"), 1, 1, 0, 0};
  for (const auto& r : {version, identity, data, moved, empty}) writer.Add(r);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("written.efs"));
  ASSERT_TRUE(writer.Save(path));

  VerifyPackageRequest request;
  request.fileName = path;
  request.expectedProductType = 16;
  const PackageCheck check = VerifyPackage(*tp.program, request);
  EXPECT_FALSE(check.error) << check.errorText.toStdString();
  EXPECT_EQ(check.productId, 16);
  EXPECT_TRUE(check.overwriteAll);
  EXPECT_EQ(check.serialNumber, 0x52345);
  ASSERT_TRUE(check.versionRecordSeen);
  EXPECT_EQ(FormatVersion(check.packageVersion), QStringLiteral("5.4.RC2.1"));  // kind 3 in bits 7..6
}

// Version 3 has neither a product line nor a type line. Version 5 adds the OVERWRITEALL line.
// Version 12 adds the product, the TYPE line and the per-record flag, but still lacks
// LoadWithSectionID.
TEST_F(VerifyPackageTest, OlderFileVersionsLeaveOutTheirFields) {
  const struct {
    const char* name;
    QStringList lines;
  } cases[] = {
      // Version 3: product 16, no type line, no OverwriteExisting, no LoadWithSectionID.
      {"v3", {"3", "W", "7", "Settings", "3", "1", "100", "1", QString::fromLatin1(kHexLine), "N", "17", "Id", "1",
              "1", "2", "3", "4"}},
      // Version 5: a type line, still no OverwriteExisting.
      {"v5", {"5", "OVERWRITEALL=FALSE", "W", "7", "Settings", "3", "1", "100", "0", "M", "9", "Moved", "2", "1",
              "10", "4", "0", "x"}},
      // Version 12: no LoadWithSectionID.
      {"v12", {"12", "16", "TYPE=UPGRADE", "W", "7", "Settings", "TRUE", "3", "1", "100", "0", "N", "12", "Ver",
               "FALSE", "1", "1", "2", "3", "4"}},
  };
  // An empty error text means the package was accepted.
  for (const auto& c : cases) EXPECT_EQ(Error(Lines(c.lines)), QString()) << c.name;
}

TEST_F(VerifyPackageTest, TrailingBlankLinesAndAStrayLastLineAreIgnored) {
  // Blank lines after the last record are skipped by the reader, and a single leftover line after
  // it is not taken as a record.
  EXPECT_EQ(Error(Lines(Header14() + WRecord() + QStringList{"", "   ", ""})), QString());
  EXPECT_EQ(Error(Lines(Header14() + WRecord() + QStringList{"garbage"})), QString());
}

// Each row cuts or spoils one field and compares the whole message, spelling included, so any
// change to a message text breaks its row. 99999999999 counts as non-numeric while -1 and 65536
// count as out of range, and the lowercase "true" flag is refused.
TEST_F(VerifyPackageTest, ReportsEveryMalformedFieldWithItsText) {
  const QString hex = QString::fromLatin1(kHexLine);
  const struct {
    QStringList lines;
    const char* error;
  } cases[] = {
      {{"abc"}, "Invalid File Version"},
      {{"123456"}, "Invalid File Version"},
      {{"14", "x", "TYPE=UPGRADE"}, "No product ID"},
      {{"5", "OVERWRITEALL=MAYBE"}, "OVERWRITEALL flag expected"},
      {{"14", "16", "TYPE=OTHER"}, "Package TYPE flag missing"},
      {Header14() + QStringList{"X", "7"}, "Sections must begin with \"M\" or \"W\" or \"N\""},
      {Header14() + QStringList{"W", "seven", "0"}, "Non-numeric section ID"},
      // A marker on the last line is no record, so a SectionID is always there.
      {Header14() + QStringList{"W", "7"}, "Unexpected EOF (after LoadWithSectionID)"},
      {Header14() + QStringList{"W", "7", "x", "Name"}, "Non-numeric LoadWithSectionID"},
      {Header14() + QStringList{"W", "7", "0"}, "Unexpected EOF (after SectionName)"},
      {Header14() + QStringList{"W", "7", "0", "Name"}, "Unexpected EOF (after VersionNumber)"},
      {Header14() + QStringList{"W", "7", "0", "Name", "true"}, "Invalid OverwriteExisting Flag: true"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE"}, "Unexpected EOF (after VersionNumber)"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1.5", "1"}, "Non-numeric version number"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1"}, "Unexpected EOF (after WhichChip)"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "one", "0"}, "Non-numeric Chip Number"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "0", "0"}, "Chip number less than 1"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1"}, "Unexpected EOF (after StartingBlock)"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1", "a", "1"}, "Non-numeric starting block"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1", "65536", "1"}, "Starting block not 0-65535"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1", "0"}, "UnexpectedEOF (after Number of Blocks)"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1", "0", "b", "x"}, "Non-numeric number of blocks"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1", "0", "-1", "x"}, "Number of blocks not 0-65535"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1", "0", "2", hex}, "Unexpected EOF (after \"W\")"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1", "0", "1", hex + "0", "W"}, "Hex line length not 128"},
      {Header14() + QStringList{"W", "7", "0", "Name", "TRUE", "1", "1", "0", "1", hex.left(127) + "G", "W"}, "Invalid hex digit(s)"},
      {Header14() + QStringList{"M", "7", "0", "Name", "1", "1", "0", "2"}, "Unexpected EOF (after \"M\")"},
      {Header14() + QStringList{"N", "7", "0", "Name", "TRUE", "1", "1", "2"}, "Unexpected EOF"},
      {Header14() + NRecord(7, {"1", "x", "3", "4"}), "Non-numeric data in non-standard data map entry data"},
      {Header14() + NRecord(7, {"1", "65536", "3", "4"}), "Non-standard data map entry data must be 0-65535"},
      {Header14() + NRecord(7, {"-1", "2", "3", "4"}), "Non-standard data map entry data must be 0-65535"},
      {Header14() + NRecord(7, {"99999999999", "2", "3", "4"}), "Non-numeric data in non-standard data map entry data"},
  };
  // The lines are joined with '|' in the failure output to show which row failed.
  for (const auto& c : cases) EXPECT_EQ(Error(Lines(c.lines)), QString::fromLatin1(c.error)) << c.lines.join('|').toStdString();
}

// Without CR the reader sees one long line, since a lone LF ends no line, and the verifier
// recognises the converted file.
TEST_F(VerifyPackageTest, FileWithUnixLineEndsIsToldApart) {
  QByteArray unix = Lines(Header14() + WRecord());
  unix.replace("\r\n", "\n");
  EXPECT_TRUE(Error(unix).startsWith(QStringLiteral("This file has been converted from Windows format (carriage \r\n")));
  EXPECT_TRUE(Error(unix).endsWith(QStringLiteral("compress the file and send it again.")));
}

// Format 15 is newer than the 14 this verifier reads. A missing file or an empty name both give
// the not-found text with the name in parentheses.
TEST_F(VerifyPackageTest, NewerFormatAndMissingFileAreRefused) {
  EXPECT_TRUE(Error(Lines({"15", "16"})).startsWith(
      QStringLiteral("The file you have chosen uses a new file format. Please reinstall this program \r\n")));
  VerifyPackageRequest request;
  request.fileName = tp.env.dataFolder() + QStringLiteral("nowhere.efs");
  request.expectedProductType = 16;
  EXPECT_EQ(VerifyPackage(*tp.program, request).errorText,
            QStringLiteral("Couldn't find file!\r\n(") + request.fileName + QLatin1Char(')'));
  request.fileName.clear();
  EXPECT_EQ(VerifyPackage(*tp.program, request).errorText, QStringLiteral("Couldn't find file!\r\n()"));
}

// The package is for product 16 and the request expects 3. With power-user mode on, ExpectBox
// queues the two prompts in order with scripted answers: two Yes answers accept the package, and a
// No at the second prompt brings back the plain mismatch refusal.
TEST_F(VerifyPackageTest, WrongProductIsRefusedUnlessAPowerUserInsistsTwice) {
  const QByteArray efisR4 = Lines(Header14() + WRecord());
  VerifyPackageRequest forEms;
  forEms.expectedProductType = 3;
  const QString mismatch = QStringLiteral("The file you have chosen is intended for the EFIS-R4, but you chose the EMS-R4");
  EXPECT_EQ(Error(efisR4, forEms), mismatch);

  tp.program->settings.powerUserMode = true;
  tp.ui.ExpectBox(QStringLiteral("Load wrong productID?"), mismatch + QStringLiteral("\r\nContinue?"), MbAnswer::Yes)
      .ExpectBox(QStringLiteral("Are you SURE?"), QStringLiteral("Are you SURE you want to load the wrong product ID?"),
                 MbAnswer::Yes);
  EXPECT_EQ(Error(efisR4, forEms), QString());
  tp.ui.ExpectBox(QStringLiteral("Load wrong productID?"), mismatch, MbAnswer::Yes)
      .ExpectBox(QStringLiteral("Are you SURE?"), QString(), MbAnswer::No);
  EXPECT_EQ(Error(efisR4, forEms), mismatch);
}

// Product 10 passes when 4 is expected, and productId reports the package's 10, not the expected
// type.
TEST_F(VerifyPackageTest, BusDevicePackageLoadsThroughABusHost) {
  VerifyPackageRequest throughHost;
  throughHost.expectedProductType = 4;  // a bus host
  EXPECT_EQ(Error(Lines({"14", "10", "TYPE=UPGRADE"}), throughHost), QString());
  EXPECT_EQ(Verify(Lines({"14", "10", "TYPE=UPGRADE"}), throughHost).productId, 10);
}

// With requireOemSettings, an RMA settings backup is refused while a plain settings backup passes
// and sets settingsBackup.
TEST_F(VerifyPackageTest, OemSettingsBackupIsRequiredWhenAsked) {
  VerifyPackageRequest oem;
  oem.requireOemSettings = true;
  EXPECT_EQ(Error(Lines(Header14(kTypeRmaSettingsBackup)), oem),
            QStringLiteral("The file you selected is not an OEM settings backup file"));
  EXPECT_TRUE(Verify(Lines(Header14(kTypeSettingsBackup)), oem).settingsBackup);
}

TEST_F(VerifyPackageTest, SettingsBackupMustMatchTheInstrumentsMajorAndMinorVersion) {
  const QStringList version54 = NRecord(12, {"5", "4", "2", "0"});
  const struct {
    QStringList records;
    FirmwareVersion instrument;
    const char* error;
  } cases[] = {
      {version54, {5, 4, 0, 7, 1}, ""},
      {version54, {5, 5, -1, 2, 1},
       "This OEM Settings backup is intended for version 5.4.2.0, but your instrument needs version 5.5.RC2.1"},
      {{}, {5, 4, 0, 1, 0}, ""},  // no version record, instrument not above 5.4: not compared
      {{}, {6, 0, 0, 1, 0}, "This OEM Settings backup is intended for version 0.0.0.0, but your instrument needs version 6.0.1.0"},
  };
  for (const auto& c : cases) {
    VerifyPackageRequest request;
    request.instrumentVersion = c.instrument;
    EXPECT_EQ(Error(Lines(Header14(kTypeSettingsBackup) + c.records), request), QString::fromLatin1(c.error))
        << FormatVersion(c.instrument).toStdString();
  }
}

// ---- the lockdown check -------------------------------------------------------

constexpr int kInstrumentSerial = 4711;

class LockdownCheckTest : public VerifyPackageTest {
 protected:
  // The instrument's lock uses the password "owner", lockFlags with 0x8000 in the fourth word and
  // section version 3. The same lockFlags later appear as fields.lockMask.
  LockdownCheckTest() {
    LockdownInputs owner;
    owner.password = QStringLiteral("owner");
    owner.companyName = QStringLiteral("ACME");
    owner.contactText = QStringLiteral("call ACME");
    owner.lockFlags = {0, 0, 0, 0x8000};
    lockdown.instrument.fields = ParseLockdownRecord(LocalGenerateLockDownString(owner, 64, false));
    lockdown.instrument.sectionVersion = 3;
  }

  // A settings backup carrying a lockdown section of the given record.
  QByteArray Backup(const QByteArray& recordHex, int sectionVersion = 3) {
    QStringList lines = Header14(kTypeSettingsBackup) +
                        QStringList{"W", "44", "0", "Lockdown", "TRUE", QString::number(sectionVersion), "1", "200",
                                    QString::number(recordHex.size() / 128)};
    for (qsizetype i = 0; i < recordHex.size(); i += 128) lines << QString::fromLatin1(recordHex.mid(i, 128));
    return Lines(lines);
  }
  // An empty serial text leaves the record unbound to any serial. The company "NEW" differs from
  // the instrument's own.
  static QByteArray Record(const QString& password, const QString& serial, std::array<int, 4> flags, bool unlock = false) {
    LockdownInputs in;
    in.password = password;
    in.serialText = serial;
    in.companyName = QStringLiteral("NEW");
    in.lockFlags = flags;
    return LocalGenerateLockDownString(in, 128, unlock);
  }
  // Each request checks the lockdown against serial 4711 and the fake. expectedVersion -1 is the
  // default.
  VerifyPackageRequest Request(int expectedVersion = -1) {
    VerifyPackageRequest request;
    request.checkLockdown = true;
    request.expectedLockdownVersion = expectedVersion;
    request.instrumentSerial = kInstrumentSerial;
    request.lockdown = &lockdown;
    return request;
  }
  FakeLockdown lockdown;
  const QString notForYou = QStringLiteral(
      "This OEM settings file is not intended for your instrument.\r\n\r\n"
      "To get the latest firmware and manufacturer-approved settings for your instrument:\r\ncall ACME");
};

TEST_F(LockdownCheckTest, RecordIsCheckedAgainstTheInstrumentsLock) {
  const quint16 reserved = tp.program->site.reservedPasswordCheck;
  // A password whose check is the reserved value stands for the universal unlock password.
  const auto reservedRecord = [&](std::array<int, 4> flags) {
    // The record is laid out as a 2-byte password check, a 2-byte serial check, the body and a
    // 2-byte CRC16. Hex 0-7 are replaced with the reserved check and its serial check, the last 4
    // hex characters are dropped, and the CRC is recomputed so the record stays well-formed.
    QByteArray hex = Record(QStringLiteral("x"), QString(), flags, flags == std::array<int, 4>{});
    const QByteArray check = LongToHex(reserved, 2);
    QByteArray bytes = HexToBytes(check + LongToHex(SerialCheck(reserved, {}), 2) + hex.mid(8, hex.size() - 12));
    return BytesToHex(bytes) + LongToHex(Crc16(bytes), 2);
  };
  // Changing one hex digit at index 40, inside the body, without fixing the CRC makes the tamper
  // refusal appear.
  QByteArray tampered = Record(QStringLiteral("owner"), QString(), {0, 0, 0, 1});
  tampered[40] = tampered[40] == '1' ? '2' : '1';
  const struct {
    const char* name;
    QByteArray record;
    const char* error;  // "" = accepted; "*" = notForYou
    bool clears;
  } cases[] = {
      {"same password, unbound", Record(QStringLiteral("OWNER"), QString(), {1, 0, 0, 0}), "", false},
      {"same password, bound to this serial", Record(QStringLiteral("owner"), QStringLiteral("4711"), {0, 0, 0, 0}), "", true},
      {"same password, bound to another serial", Record(QStringLiteral("owner"), QStringLiteral("4712"), {1, 0, 0, 0}), "*", false},
      {"other password", Record(QStringLiteral("thief"), QString(), {0, 0, 0, 0}, true), "*", false},
      {"reserved password, no locks", reservedRecord({0, 0, 0, 0}), "", true},
      {"reserved password, with locks", reservedRecord({0, 0, 0, 1}), "*", false},
      {"tampered", tampered, "OEM lockdown section has been tampered with", false},
  };
  for (const auto& c : cases) {
    const PackageCheck check = Verify(Backup(c.record), Request());
    // A "*" in a row stands for the full notForYou text.
    const QString expected = QString::fromLatin1(c.error) == QLatin1String("*") ? notForYou : QString::fromLatin1(c.error);
    EXPECT_EQ(check.errorText, expected) << c.name;
    if (expected.isEmpty()) {
      // clearsLockdown is checked only for accepted rows. It is set only by the row bound to this
      // serial and by the reserved password without locks.
      EXPECT_EQ(check.clearsLockdown, c.clears) << c.name;
    }
  }
  // Seven rows give seven verifications, and each reads the instrument's lock once.
  EXPECT_EQ(lockdown.reads, 7);  // once per file
}

TEST_F(LockdownCheckTest, UnlockedInstrumentTakesAnyPasswordButStillChecksTheSerial) {
  // An empty lock takes any password in a version-0 section. Serial "1" still differs from 4711,
  // so the bound record is refused.
  lockdown.instrument = {};
  EXPECT_EQ(Error(Backup(Record(QStringLiteral("any"), QString(), {0, 0, 0, 0x8000}), 0), Request()), QString());
  EXPECT_TRUE(Error(Backup(Record(QStringLiteral("any"), QStringLiteral("1"), {0, 0, 0, 0}), 0), Request())
                  .startsWith(QStringLiteral("This OEM settings file is not intended for your instrument.")));
}

TEST_F(LockdownCheckTest, SectionVersionMustBeTheExpectedOne) {
  const QByteArray record = Record(QStringLiteral("owner"), QString(), {0, 0, 0, 0});
  const QString tail = QStringLiteral(
      "\r\n\r\nTo get the latest firmware and manufacturer-approved settings for your instrument:\r\ncall ACME");
  // With no expected version, section 4 against the instrument's 3 gives the instrument text. With
  // an expected version of 5, section 3 gives the text about the firmware being loaded. Section 5
  // then passes although the instrument holds 3.
  EXPECT_EQ(Error(Backup(record, 4), Request()),
            QStringLiteral("This OEM settings file is intended for a different version of firmware than \r\n"
                           "what is on your instrument.") + tail);
  EXPECT_EQ(Error(Backup(record, 3), Request(5)),
            QStringLiteral("This OEM settings file is intended for a different version of firmware than \r\n"
                           "the one you are trying to load.") + tail);
  EXPECT_EQ(Error(Backup(record, 5), Request(5)), QString());
}

// The lock's 0x8000 flag refuses a settings backup and an upgrade that lack a lockdown section,
// while an overwrite-all package passes. Clearing lockMask lets the upgrade pass as well.
TEST_F(LockdownCheckTest, LockedInstrumentRefusesPackagesWithoutALockdownSection) {
  const QString tail = QStringLiteral(
      "\r\n\r\nTo get the latest firmware and manufacturer-approved settings for your instrument:\r\ncall ACME");
  EXPECT_EQ(Error(Lines(Header14(kTypeSettingsBackup) + WRecord()), Request()), notForYou);
  EXPECT_EQ(Error(Lines(Header14() + WRecord()), Request()),
            QStringLiteral("This firmware update is not valid for your instrument.") + tail);
  EXPECT_EQ(Error(Lines(Header14(kTypeOverwriteAll) + WRecord()), Request()), QString());
  lockdown.instrument.fields.lockMask = {};
  EXPECT_EQ(Error(Lines(Header14() + WRecord()), Request()), QString());
}

TEST_F(LockdownCheckTest, UnreadableInstrumentRecordFailsTheVerification) {
  // A failed lock read refuses even a package that needs no lockdown section.
  lockdown.readable = false;
  EXPECT_EQ(Error(Lines(Header14() + WRecord()), Request()), QStringLiteral("Error Attempting to read from Device!"));
}

}  // namespace
}  // namespace orvane
