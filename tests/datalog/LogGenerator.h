// Builds data log sections the way instruments write them: a version-4 header
// (area table, record types, fields) followed by a ring of records. Used by
// the tests and the benchmark.
#pragma once

#include <QByteArray>
#include <QVector>
#include <cstdint>

namespace orvane::test {

struct GenField {
  int offset;
  int size;
  uint16_t maskHigh;
  uint16_t maskLow;
  int scaleExponent;
  QByteArray name;
};

struct GenType {
  int id;
  QByteArray name;  // at most 4 characters
  QVector<GenField> fields;
};

inline void PutWord(QByteArray& out, int value) {
  out += char((value >> 8) & 0xFF);
  out += char(value & 0xFF);
}

// The header of a version-4 log section of headerBlocks blocks whose primary
// log area starts at logStart and is logBlocks long.
inline QByteArray HeaderV4(const QVector<GenType>& types, int headerBlocks, int logStart, int logBlocks) {
  QByteArray out;
  PutWord(out, 1);
  PutWord(out, 430);
  PutWord(out, 0);
  PutWord(out, logStart);
  PutWord(out, logBlocks);
  PutWord(out, 0);
  out.append(QByteArray(322 - out.size(), '\0'));
  out += char(types.size());
  for (const GenType& type : types) {
    out += char(type.id);
    out += type.name.leftJustified(4, '\0', true);
    out += char(type.fields.size());
    for (const GenField& f : type.fields) {
      out += char(f.offset);
      out += char(f.size);
      PutWord(out, f.maskHigh);
      PutWord(out, f.maskLow);
      out += char(f.scaleExponent);
      out += f.name.leftJustified(12, '\0', true);
    }
  }
  return out.leftJustified(headerBlocks * 64, '\0');
}

// A record of recordSize bytes: the type id in the first byte, then the bytes given.
inline QByteArray Record(int recordSize, int typeId, const QByteArray& body) {
  QByteArray record = char(typeId) + body;
  return record.leftJustified(recordSize, '\0', true);
}

}  // namespace orvane::test
