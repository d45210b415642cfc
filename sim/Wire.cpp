/*
 * Builds and checks the link's 72-byte sealed packets and its escaped byte stream. Outgoing data
 * goes through Escape and control codes through ControlSequence. Incoming bytes go one at a time
 * through an Unescaper, whose pending-escape flag carries over from one Feed call to the next.
 */
#include "sim/Wire.h"

#include "link/Crc16.h"

namespace orvane::sim {

QByteArray SealPacket(const QByteArray& content) {
  // Longer content is cut to 70 bytes and shorter content is padded with zeros, so the CRC always
  // covers exactly 70 bytes.
  QByteArray packet = content.left(kContentBytes);
  packet.resize(kContentBytes, '\0');
  const uint16_t crc = Crc16(packet);
  packet.append(static_cast<char>(crc >> 8));
  packet.append(static_cast<char>(crc & 0xFF));
  return packet;
}

bool PacketCrcValid(const QByteArray& packet) {
  if (packet.size() != kPacketBytes) return false;
  return Crc16(packet.left(kContentBytes)) == BigEndian16(packet, kContentBytes);
}

QByteArray Escape(const QByteArray& bytes) {
  QByteArray out;
  out.reserve(bytes.size() + 8);
  for (const char c : bytes) {
    out.append(c);
    if (static_cast<uint8_t>(c) == kEsc) out.append(c);
  }
  return out;
}

QByteArray ControlSequence(uint8_t code) {
  QByteArray out;
  out.append(static_cast<char>(kEsc));
  out.append(static_cast<char>(code));
  return out;
}

Unescaper::Item Unescaper::Feed(uint8_t byte) {
  if (escapePending_) {
    escapePending_ = false;
    // After an ESC, a second 27 is a doubled data byte and any other byte is a control code: 27 6
    // yields Control 6 (ACK).
    return {byte == kEsc ? Kind::Data : Kind::Control, byte};
  }
  if (byte == kEsc) {
    escapePending_ = true;
    // A lone ESC yields Nothing because the next byte decides what it meant.
    return {};
  }
  return {Kind::Data, byte};
}

}  // namespace orvane::sim
