// The self-describing header of an instrument's data log: where its areas lie,
// which record types the instrument writes and where each field of a record
// sits, how it is masked and scaled, and what it is called.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <optional>

namespace orvane {

constexpr int kMaxLogRecordTypes = 20;
constexpr int kMaxBitLabels = 257;
constexpr int kNoLogArea = 0xFFFF;
constexpr int kMaxLogFormatVersion = 100;

struct LogField {
  int offset = 0;  // byte offset in the record
  int size = 0;    // bytes
  uint16_t maskHigh = 0;
  uint16_t maskLow = 0;
  int scaleExponent = 0;  // the value is divided by 2 to this power
  QString name;
  int maskWidth = 0;
  int maskShift = 0;
  bool isBitField = false;
  QStringList bitLabels;  // bit fields: one column per label, from bit 0
};

struct LogRecordType {
  int typeId = 0;  // the low 6 bits of a record's first byte
  QString typeName;
  bool seen = false;  // a record of this type occurs in the area at hand
  QVector<LogField> fields;
};

// The data log of one instrument: the section's place and format version (set
// by the caller), the areas and record layout (set from the header).
struct LogLayout {
  int formatVersion = 0;
  int sectionStart = 0;   // first block of the log section
  int sectionBlocks = 0;  // from version 4 on: the number of header blocks
  int logStart = 0, logLength = 0;
  int minMaxStart = kNoLogArea, minMaxLength = kNoLogArea;
  int snapshotStart = kNoLogArea, snapshotLength = kNoLogArea;
  QVector<LogRecordType> types;
  int recordSize = 0;  // R: bytes per record

  // Bytes of the header area.
  int HeaderBytes() const;
};

// Mask width (set bits) and shift (clear bits below the first set bit), going
// through the low half up to its highest set bit, then the high half.
void ComputeMaskWidthAndShift(LogField& field);

// Why a log could not be decoded or written, as the user is to be told: the
// message and its title.
struct LogProblem {
  QString text;
  QString title;
};

// Decodes the header (hex text) into layout; the problem of a corrupt header
// or of one without records.
std::optional<LogProblem> ParseLogHeader(const QByteArray& headerHex, LogLayout& layout);

}  // namespace orvane
