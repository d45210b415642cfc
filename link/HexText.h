// Hex text and number helpers: the program carries instrument memory as hex
// text (two upper-case digits per byte, positions counted from 1).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace orvane {

// Substring that never fails: start <= 0 counts as 1, a start past the end or
// a length <= 0 gives the empty text, a range past the end stops at the end.
QByteArray SafeMid(const QByteArray& text, qsizetype start, qsizetype length);
QString SafeMid(const QString& text, qsizetype start, qsizetype length);

QByteArray ByteToHex(uint8_t value);

// One to eight hex digits (either case) as a 32-bit value; -1 for an empty
// text, a non-hex character, more than eight digits or a negative result.
int32_t HexToLong(const QByteArray& hex);

// Sign-extending reader: "FF" is -1, "7F" is 127. On unreadable text sets
// errorText to "Invalid hex string" and answers 0.
int32_t SignedHexToLong(const QByteArray& hex, QString& errorText);

// The last byteCount bytes of value's two's-complement form, upper case.
QByteArray LongToHex(int32_t value, int byteCount);

// Latin-1 text to hex and back.
QByteArray TextToHex(const QByteArray& latin1);
QByteArray HexToText(const QByteArray& hex, bool stopAtZero);

// Raw bytes to upper-case hex and back (invalid pairs read as 0).
QByteArray BytesToHex(const QByteArray& bytes);
QByteArray HexToBytes(const QByteArray& hex);

bool IsHexDigit(char c);

// A number as the program prints it into its text files: one blank before a
// non-negative value (a minus sign takes its place otherwise) and one after.
QByteArray PrintedNumber(int64_t value);

}  // namespace orvane
