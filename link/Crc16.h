// The program's one CRC-16: polynomial 0x1021, register from 0, message bits
// shifted in at the low end without the sixteen appended zero bits. It guards
// link packets, datamaps, package files, checklist images and lockdown records.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace orvane {

// Feeds one byte into the register, bit by bit (the defining form).
uint16_t Crc16Step(uint16_t reg, uint8_t byte);

// Table-driven equivalent of repeated Crc16Step, for bulk data.
uint16_t Crc16Update(uint16_t reg, const uint8_t* data, std::size_t size);
inline uint16_t Crc16(const QByteArray& bytes) {
  return Crc16Update(0, reinterpret_cast<const uint8_t*>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size()));
}

// CRC of the bytes a hex text stands for: unreadable pairs count as 0x00, a
// lone trailing digit as one byte of that digit's value.
uint16_t Crc16Hex(const QByteArray& hex);

}  // namespace orvane
