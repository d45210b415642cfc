// The loader link as it is on the wire: the escape byte, the control codes
// and the 72-byte packet sealed with its CRC. Shared by the simulator and
// the raw-packet client of its tests.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace orvane::sim {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kEot = 4;
constexpr uint8_t kAck = 6;
constexpr uint8_t kBel = 7;
constexpr uint8_t kNak = 21;
constexpr uint8_t kCan = 24;

constexpr int kContentBytes = 70;
constexpr int kPacketBytes = 72;
constexpr int kBlockBytes = 64;
constexpr int kBlockDataOffset = 6;

// The 70 content bytes (shorter content is filled up with zeros) followed by
// their CRC-16, high byte first.
QByteArray SealPacket(const QByteArray& content);

// A 72-byte packet whose CRC matches its content.
bool PacketCrcValid(const QByteArray& packet);

// Every data byte 27 doubled.
QByteArray Escape(const QByteArray& bytes);

// ESC followed by the code.
QByteArray ControlSequence(uint8_t code);

// Splits a received byte stream into data bytes and control codes.
class Unescaper {
 public:
  enum class Kind { Nothing, Data, Control };
  struct Item {
    Kind kind = Kind::Nothing;
    uint8_t byte = 0;
  };

  Item Feed(uint8_t byte);
  void Reset() { escapePending_ = false; }

 private:
  bool escapePending_ = false;
};

inline int BigEndian16(const QByteArray& bytes, int offset) {
  return (static_cast<uint8_t>(bytes[offset]) << 8) | static_cast<uint8_t>(bytes[offset + 1]);
}

inline void PutBigEndian16(QByteArray& bytes, int offset, int value) {
  bytes[offset] = static_cast<char>((value >> 8) & 0xFF);
  bytes[offset + 1] = static_cast<char>(value & 0xFF);
}

}  // namespace orvane::sim
