#include "oem/LockdownRecord.h"

#include "link/Crc16.h"
#include "link/DatamapReading.h"
#include "link/HexText.h"
#include "shell/Settings.h"

namespace orvane {

namespace {

constexpr int kCheckWordBytes = 4;  // password check and serial check
constexpr int kMaskBytes = 8;
constexpr int kRecordCheckBytes = 2;
// Bytes behind the texts: one 0x00 at least, the mask and the record check.
constexpr int kTailBytes = 1 + kMaskBytes + kRecordCheckBytes;

void AppendWord(QByteArray& bytes, uint16_t word) {
  bytes.append(static_cast<char>(word >> 8));
  bytes.append(static_cast<char>(word & 0xFF));
}

constexpr qsizetype kTrailerDigits = 2 * (kMaskBytes + kRecordCheckBytes);

// Takes the text before the first 0x00 byte off rest; unset when there is none
// before the trailer (mask and record check), so a text never reaches into it.
std::optional<QByteArray> TakeText(QByteArray& rest) {
  for (qsizetype i = 0; i + 1 < rest.size() - kTrailerDigits; i += 2) {
    if (rest[i] != '0' || rest[i + 1] != '0') continue;
    QByteArray text = HexToText(rest.left(i), false);
    rest = rest.mid(i + 2);
    return text;
  }
  return std::nullopt;
}

uint16_t Word(const QByteArray& hex, qsizetype start) {
  // An unreadable word reads as 0xFFFF, as the hex reader's -1 does in 16 bits.
  return static_cast<uint16_t>(HexToLong(SafeMid(hex, start, 4)));
}

}  // namespace

bool LockdownFields::Locks() const {
  if (!recordCheckValid) return false;
  for (uint16_t word : lockMask)
    if (word != 0) return true;
  return false;
}

LockdownFields ParseLockdownRecord(const QByteArray& hex) {
  LockdownFields fields;
  const QByteArray body = hex.size() > 4 ? hex.left(hex.size() - 4) : QByteArray();
  fields.recordCheckValid = hex.size() >= 4 && HexToLong(hex.right(4)) == Crc16Hex(body);
  fields.passwordCheck = Word(hex, 1);
  fields.serialCheck = Word(hex, 5);
  QByteArray rest = hex.mid(8);
  fields.companyName = TakeText(rest);
  if (fields.companyName) {
    fields.contactText = TakeText(rest);
    if (fields.contactText) rest = hex.right(kTrailerDigits);
  }
  // The record lists the mask from bits 63..48 down to 15..0.
  for (int i = 0; i < 4; ++i) fields.lockMask[3 - i] = Word(rest, 1 + 4 * i);
  return fields;
}

// Upper case byte by byte in the single-byte code page the records were
// always made in: a-z and the accented small letters of Latin-1 (but the
// division sign) move up by 0x20; letters without a capital there (the micro
// sign, sharp s, y with diaeresis) stay, so every writer of these records
// gets the same check for the same password.
uint16_t PasswordCheck(const QString& password) {
  QByteArray bytes = password.toLatin1();
  for (char& c : bytes) {
    const auto u = static_cast<uint8_t>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 0x20);
  }
  return Crc16(bytes.repeated(3));
}

uint16_t SerialCheck(uint16_t passwordCheck, const QByteArray& serialText) {
  QByteArray once;
  AppendWord(once, passwordCheck);
  AppendWord(once, passwordCheck);
  once.append(serialText);
  return Crc16(once.repeated(2));
}

QByteArray LocalGenerateLockDownString(const LockdownInputs& inputs, int sectionBytes, bool creatingUnlockFile) {
  if (sectionBytes < kCheckWordBytes + kTailBytes) return {};
  const uint16_t passwordCheck = PasswordCheck(inputs.password);
  QByteArray record;
  AppendWord(record, passwordCheck);
  AppendWord(record, SerialCheck(passwordCheck, inputs.serialText.toLatin1()));
  if (!creatingUnlockFile) {
    record.append(inputs.companyName.toLatin1());
    record.append('\0');
    record.append(inputs.contactText.toLatin1());
    record.truncate(sectionBytes - kTailBytes);
  }
  record.append(QByteArray(sectionBytes - kMaskBytes - kRecordCheckBytes - record.size(), '\0'));
  for (int word = 3; word >= 0; --word)
    AppendWord(record, creatingUnlockFile ? 0 : static_cast<uint16_t>(inputs.lockFlags[word]));
  AppendWord(record, Crc16(record));
  return BytesToHex(record);
}

QByteArray GenerateLockDownString(const Settings& settings, int sectionBytes, bool creatingUnlockFile) {
  LockdownInputs inputs;
  inputs.password = settings.oemPassword;
  inputs.companyName = settings.oemCompanyName;
  inputs.contactText = settings.oemContactText;
  inputs.serialText = StripLeadingZeros(settings.oemLockSerialText);
  inputs.lockFlags = settings.oemLockFlags;
  return LocalGenerateLockDownString(inputs, sectionBytes, creatingUnlockFile);
}

bool LockBitSet(int bit, const LockMask& mask) {
  if (bit < 0 || bit >= 64) return false;
  return (mask[bit / 16] >> (bit % 16)) & 1;
}

QString StripLeadingZeros(const QString& serialText) {
  qsizetype i = 0;
  while (i < serialText.size() && serialText[i] == QLatin1Char('0')) ++i;
  return serialText.mid(i);
}

std::optional<LockdownSection> ReadLockdownSection(Program& program) {
  const std::optional<SectionHex> section = ReadFirstSection(program, kLockdownSectionType);
  if (!section) return std::nullopt;
  return LockdownSection{section->sectionVersion, ParseLockdownRecord(section->hex)};
}

}  // namespace orvane
