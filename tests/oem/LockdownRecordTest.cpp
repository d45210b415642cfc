/*
 * Checks the lockdown record, a hex string built from a password, a company text, a contact text,
 * a serial and four 16-bit lock words, and read back by ParseLockdownRecord. The record holds a
 * password check, a serial check derived from it, the texts with their zero bytes, the lock mask,
 * and a closing record check. The tests pin its exact hex for one set of inputs, its unlock form,
 * and the case rules of the password check. They also cover how long texts are cut and how damaged
 * or bare records parse.
 */
#include <gtest/gtest.h>

#include "link/Crc16.h"
#include "oem/LockdownRecord.h"
#include "shell/Settings.h"

namespace orvane {
namespace {

// The inputs most tests start from. Their serial and lock words recur in the expected hex and
// masks below.
LockdownInputs Inputs() {
  LockdownInputs in;
  in.password = QStringLiteral("Secret");
  in.companyName = QStringLiteral("ACME AIRCRAFT");
  in.contactText = QStringLiteral("www.acme.example");
  in.serialText = QStringLiteral("123");
  in.lockFlags = {0x0001, 0x0020, 0x0300, 0x8000};
  return in;
}

// Worked by hand from the record's layout and the CRC's definition (checked
// against an independent implementation): the CRC of zero bytes is 0.
const QByteArray kSecretLock64 =
    "AABC" "D567" "41434D45204149524352414654" "00" "7777772E61636D652E6578616D706C65"
    "0000000000000000000000000000000000000000" "8000030000200001" "3678";
// The unlock record keeps both four-digit checks and zeroes the 50 text bytes and the mask, so
// only its closing check differs from a record of all zeros.
const QByteArray kSecretUnlock64 = "AABC" "D567" + QByteArray(2 * 50, '0') + "0000000000000000" "BD89";

TEST(LockdownRecord, EmptyInputsGiveAnAllZeroRecord) {
  // Password check, serial check, 50 fill bytes, mask and record check.
  EXPECT_EQ(LocalGenerateLockDownString(LockdownInputs{}, 64, false), QByteArray(128, '0'));
}

TEST(LockdownRecord, BuiltRecordParsesBackToItsFields) {
  // The same fields must come back at each section size, so the size changes only how the record
  // is placed, not what it reads as.
  for (int sectionBytes : {64, 128, 256}) {
    const LockdownInputs in = Inputs();
    const LockdownFields f = ParseLockdownRecord(LocalGenerateLockDownString(in, sectionBytes, false));
    EXPECT_TRUE(f.recordCheckValid) << sectionBytes;
    EXPECT_EQ(f.passwordCheck, 0xAABC);
    EXPECT_EQ(f.serialCheck, 0xD567);
    EXPECT_EQ(f.companyName, QByteArray("ACME AIRCRAFT"));
    EXPECT_EQ(f.contactText, QByteArray("www.acme.example"));
    EXPECT_EQ(f.lockMask, (LockMask{0x0001, 0x0020, 0x0300, 0x8000}));
    EXPECT_TRUE(f.Locks());
    EXPECT_TRUE(LockBitSet(kChecklistsReadOnlyBit, f.lockMask));
  }
}

// Built from "00123", the record equals the one LocalGenerateLockDownString builds from "123",
// because leading zeros are stripped before the serial check is taken.
TEST(LockdownRecord, WizardEntriesBuildTheRecordBoundToTheSerialWithoutLeadingZeros) {
  Settings settings;
  settings.oemPassword = QStringLiteral("Secret");
  settings.oemCompanyName = QStringLiteral("ACME AIRCRAFT");
  settings.oemContactText = QStringLiteral("www.acme.example");
  settings.oemLockFlags = {0x0001, 0x0020, 0x0300, 0x8000};
  settings.oemLockSerialText = QStringLiteral("00123");
  EXPECT_EQ(GenerateLockDownString(settings, 64, false), kSecretLock64);
  settings.oemLockSerialText = QStringLiteral("123");
  EXPECT_EQ(GenerateLockDownString(settings, 64, true), kSecretUnlock64);
}

TEST(LockdownRecord, MaskWordsAreWrittenHighestFirst) {
  const QByteArray hex = LocalGenerateLockDownString(Inputs(), 64, false);
  // In a 64-byte section the record is 128 digits. The mask's 16 digits start at 108 and end at
  // 124, leaving the last 4 digits for the record check.
  EXPECT_EQ(hex.mid(128 - 20, 16), "8000030000200001");
}

TEST(LockdownRecord, UnlockRecordKeepsTheChecksAndDropsTextsAndLocks) {
  const QByteArray unlockHex = LocalGenerateLockDownString(Inputs(), 64, true);
  EXPECT_EQ(LocalGenerateLockDownString(Inputs(), 64, false), kSecretLock64);
  EXPECT_EQ(unlockHex, kSecretUnlock64);
  const LockdownFields unlock = ParseLockdownRecord(unlockHex);
  EXPECT_EQ(unlock.passwordCheck, 0xAABC);
  EXPECT_EQ(unlock.serialCheck, 0xD567);
  EXPECT_TRUE(unlock.recordCheckValid);
  EXPECT_EQ(unlock.lockMask, LockMask{});
  EXPECT_FALSE(unlock.Locks());
}

TEST(LockdownRecord, PasswordCaseDoesNotMatter) {
  EXPECT_EQ(PasswordCheck(QStringLiteral("secret")), PasswordCheck(QStringLiteral("SECRET")));
  EXPECT_EQ(PasswordCheck(QStringLiteral("ab")), 0x7CDC);  // the CRC of "ABABAB"
  // Case is ignored but spaces are not: after capitals, "secreT " differs from "secret" only by
  // its trailing space.
  EXPECT_NE(PasswordCheck(QStringLiteral("secret")), PasswordCheck(QStringLiteral("secreT ")));
  // Byte by byte in Latin-1: accented letters get their capitals there; the
  // micro sign, sharp s and y with diaeresis have none and stay (never "?"
  // or "SS").
  const struct {
    QString typed;
    QByteArray checked;
  } cases[] = {
      {QStringLiteral("caf\u00e9"), "CAF\xC9"},
      {QStringLiteral("\u00b5m"), "\xB5M"},
      {QStringLiteral("stra\u00dfe"), "STRA\xDF" "E"},
      {QStringLiteral("\u00ff\u00f7\u00fe"), "\xFF\xF7\xDE"},
  };
  // Each expected value is the CRC of the expected capitals repeated three times, the same rule
  // "ab" follows above.
  for (const auto& c : cases)
    EXPECT_EQ(PasswordCheck(c.typed), Crc16(c.checked.repeated(3))) << c.typed.toStdString();
}

TEST(LockdownRecord, SerialCheckCoversThePasswordCheckTwiceAndTheSerialTwice) {
  EXPECT_EQ(SerialCheck(0x1234, "99"), 0x0E01);  // the CRC of 12 34 12 34 "99" 12 34 12 34 "99"
  EXPECT_EQ(SerialCheck(0x1234, {}), 0xFA74);    // the CRC of 12 34 four times
  EXPECT_EQ(StripLeadingZeros(QStringLiteral("00123")), QStringLiteral("123"));
  // A serial of nothing but zeros strips to an empty string.
  EXPECT_EQ(StripLeadingZeros(QStringLiteral("000")), QString());
}

TEST(LockdownRecord, LongTextsAreCutSoAZeroByteFollows) {
  LockdownInputs in = Inputs();
  in.companyName = QString(100, QLatin1Char('C'));
  in.contactText = QString(100, QLatin1Char('D'));
  const QByteArray hex = LocalGenerateLockDownString(in, 64, false);
  ASSERT_EQ(hex.size(), 128);
  // The 49 'C's fill bytes 4 to 52, and the zero byte at 53 uses up the last of the 50 text bytes.
  EXPECT_EQ(hex.mid(2 * 52, 2), "43");  // byte 52 is the last of the texts
  EXPECT_EQ(hex.mid(2 * 53, 2), "00");
  const LockdownFields f = ParseLockdownRecord(hex);
  EXPECT_TRUE(f.recordCheckValid);
  EXPECT_EQ(f.companyName, QByteArray(49, 'C'));
  // The company name, with its ending zero, takes all 50 text bytes.
  EXPECT_FALSE(f.contactText.has_value());  // no room was left for it
  EXPECT_EQ(f.lockMask, (LockMask{0x0001, 0x0020, 0x0300, 0x8000}));
}

TEST(LockdownRecord, DamagedRecordsParseWithoutValidCheck) {
  const QByteArray good = LocalGenerateLockDownString(Inputs(), 64, false);
  QByteArray flipped = good;
  // Digit 20 lies in the company text, so one changed digit there is enough to fail the record
  // check.
  flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
  const struct {
    const char* name;
    QByteArray hex;
  } cases[] = {{"flipped digit", flipped}, {"truncated", good.left(100)}, {"empty", {}}, {"not hex", "XYZ"}};
  for (const auto& c : cases) EXPECT_FALSE(ParseLockdownRecord(c.hex).recordCheckValid) << c.name;
}

TEST(LockdownRecord, RecordWithoutZeroBytesLeavesTextsUnsetAndReadsTheMaskAtDigitNine) {
  const QByteArray hex = "1111" "2222" "0102030405060708" "ABCD";
  const LockdownFields f = ParseLockdownRecord(hex);
  EXPECT_FALSE(f.companyName.has_value());
  EXPECT_FALSE(f.contactText.has_value());
  // The mask starts at digit 8 and is read word by word from the end. With "0102030405060708", the
  // last four digits "0708" become word 0 and "0102" becomes word 3.
  EXPECT_EQ(f.lockMask, (LockMask{0x0708, 0x0506, 0x0304, 0x0102}));
}

TEST(LockdownRecord, LockBitsCountFromWordZero) {
  const LockMask mask{0x0001, 0x0000, 0x0004, 0x8000};
  const struct {
    int bit;
    bool set;
  } cases[] = {{0, true}, {1, false}, {34, true}, {63, true}, {62, false}, {64, false}, {-1, false}};
  for (const auto& c : cases) EXPECT_EQ(LockBitSet(c.bit, mask), c.set) << c.bit;
}

TEST(LockdownRecord, SectionTooSmallForARecordGivesNothing) {
  EXPECT_TRUE(LocalGenerateLockDownString(Inputs(), 0, false).isEmpty());
  // A 15-byte section still gives 30 digits, two per byte of the section.
  EXPECT_EQ(LocalGenerateLockDownString(Inputs(), 15, false).size(), 30);
}

}  // namespace
}  // namespace orvane
