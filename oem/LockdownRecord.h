// The lockdown record of an instrument's lockdown section: how a manufacturer's
// lock (password, serial binding, contact texts, locked menus) is built into
// the record and read back out of it.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace orvane {

class Program;
struct Settings;

constexpr int kLockdownSectionType = 44;
constexpr int kChecklistsReadOnlyBit = 63;

// Mask words indexed by word number: word 0 holds bits 0..15, word 3 bits 48..63.
using LockMask = std::array<uint16_t, 4>;

// What a record holds. The texts are unset when the record has no 0x00 byte
// to end them.
struct LockdownFields {
  uint16_t passwordCheck = 0;
  uint16_t serialCheck = 0;
  std::optional<QByteArray> companyName;  // Latin-1
  std::optional<QByteArray> contactText;  // Latin-1
  LockMask lockMask{};
  bool recordCheckValid = false;

  // The record is intact and locks at least one menu.
  bool Locks() const;
};

// Splits a record given as hex text. Never fails: a short or damaged record
// gives whatever its digits say and an invalid record check.
LockdownFields ParseLockdownRecord(const QByteArray& hex);

// CRC of the upper-cased password written three times.
uint16_t PasswordCheck(const QString& password);

// CRC of (password check twice, serial text) written twice; the empty serial
// text binds the record to no instrument.
uint16_t SerialCheck(uint16_t passwordCheck, const QByteArray& serialText);

// What the settings backup wizard collected for a record.
struct LockdownInputs {
  QString password;
  QString companyName;
  QString contactText;
  QString serialText;  // leading zeros already removed
  std::array<int, 4> lockFlags{};  // word 0 holds bits 0..15
};

// The record as hex text of 2 x sectionBytes digits; an unlock record carries
// no texts and no locks. Texts that do not fit are cut so that at least one
// 0x00 byte follows them. Empty when sectionBytes is too small for a record.
QByteArray LocalGenerateLockDownString(const LockdownInputs& inputs, int sectionBytes, bool creatingUnlockFile);

// The record for a locked settings backup or an unlock file from the wizard's
// last entries (password, contact lines, lock choices, serial number).
QByteArray GenerateLockDownString(const Settings& settings, int sectionBytes, bool creatingUnlockFile);

// True when bit n (0..63) of the mask is set.
bool LockBitSet(int bit, const LockMask& mask);

// The serial number as the wizard keeps it: without leading "0" characters.
QString StripLeadingZeros(const QString& serialText);

struct LockdownSection {
  int sectionVersion = 0;
  LockdownFields fields;
};
// Reads the first lockdown section of the connected instrument (from the
// block cache, reading blocks not yet there). Nothing when there is none or a
// block could not be read (the operation is then aborted).
std::optional<LockdownSection> ReadLockdownSection(Program& program);

}  // namespace orvane
