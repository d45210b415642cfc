/*
 * Drives the simulator's wire protocol from the program's side. The static builders make packet
 * contents, Send seals and escapes them, and Await unescapes the answer byte by byte into an
 * Exchange until ACK, NAK, an 'A' packet or the deadline. Unread bytes stay in pending_ and a
 * partial packet stays in rx_ between calls; Cancel clears only rx_. SimRig connects a preset's
 * simulator to loopback port 1 at the options' baud rate, and DecodeDatamap reads a datamap
 * straight from flash.
 */
#include "SimTestClient.h"

#include <gtest/gtest.h>

namespace orvane::sim::test {

QByteArray Exchange::Packet(char kind) const {
  for (const QByteArray& p : packets)
    if (p[0] == kind && PacketCrcValid(p)) return p;
  return {};
}

QByteArray Exchange::ErrorCode() const {
  const QByteArray e = Packet('E');
  // Bytes 2-5 of the 'E' packet hold the four-letter code, such as "SNAK".
  return e.isEmpty() ? QByteArray() : e.mid(2, 4);
}

bool SimTestClient::Wake(int timeoutMs) {
  port_.Write("**");
  return Await(timeoutMs).ack;
}

Exchange SimTestClient::Send(const QByteArray& content, int timeoutMs) {
  return SendRaw(Escape(SealPacket(content)), timeoutMs);
}

Exchange SimTestClient::SendRaw(const QByteArray& bytes, int timeoutMs) {
  port_.Write(bytes);
  return Await(timeoutMs);
}

void SimTestClient::Cancel() {
  port_.Write(ControlSequence(kCan));
  rx_.clear();
}

// Consumes pending_ one byte at a time, counting each one in rawBytes. A BEL drops the partial
// packet. Every kPacketBytes of data make one packet, and an 'A' packet ends the exchange as an
// ACK would. When pending_ runs dry, the port is read for the time still left.
Exchange SimTestClient::Await(int timeoutMs) {
  Exchange result;
  const int64_t deadlineMs = clock_.MonotonicMs() + timeoutMs;
  for (;;) {
    while (!pending_.isEmpty()) {
      const uint8_t byte = static_cast<uint8_t>(pending_[0]);
      pending_.remove(0, 1);
      ++result.rawBytes;
      const Unescaper::Item item = unescaper_.Feed(byte);
      if (item.kind == Unescaper::Kind::Control) {
        if (item.byte == kAck) result.ack = true;
        if (item.byte == kNak) result.nak = true;
        if (item.byte == kBel) rx_.clear();
        if (item.byte != kAck && item.byte != kNak) result.controls.push_back(item.byte);
        // Returning here leaves any later bytes in pending_ for the next Await.
        if (result.ack || result.nak) return result;
      } else if (item.kind == Unescaper::Kind::Data) {
        rx_.append(static_cast<char>(item.byte));
        if (rx_.size() == kPacketBytes) {
          result.packets.push_back(rx_);
          rx_.clear();
          if (result.packets.back()[0] == 'A') {
            result.ack = true;
            return result;
          }
        }
      }
    }
    // For example, with timeoutMs 1200 started at 1000000, the clock reading 1001200 gives 0
    // remaining and ends the exchange as timed out.
    const int64_t remainingMs = deadlineMs - clock_.MonotonicMs();
    if (remainingMs <= 0) break;
    pending_ += port_.Read(static_cast<int>(remainingMs));
  }
  result.timedOut = true;
  return result;
}

QByteArray SimTestClient::Query(int chip) { return QByteArray("Q") + char(chip); }

QByteArray SimTestClient::Read(int chip, int block) {
  QByteArray c("R");
  c += char(chip);
  // The block number goes big-endian: 250 becomes 0x00 0xFA.
  c += char(block >> 8);
  c += char(block & 0xFF);
  return c;
}

QByteArray SimTestClient::Write(int chip, int block, const QByteArray& data) {
  // Write takes Read's header, changes the kind to 'W', zero-pads to kBlockDataOffset and appends
  // at most kBlockBytes of data. Shorter data is not padded.
  QByteArray c = Read(chip, block);
  c[0] = 'W';
  c.resize(kBlockDataOffset, '\0');
  return c + data.left(kBlockBytes);
}

QByteArray SimTestClient::Devices(int masterChip, int firstOffset) {
  return QByteArray("D") + char(masterChip) + char(firstOffset);
}

QByteArray SimTestClient::Switch(int masterChip, int device, int chip) {
  return QByteArray("X") + char(masterChip) + char(device) + char(chip);
}

// The packet starts with the EOT control byte itself rather than a letter.
QByteArray SimTestClient::Eot(int chip) { return QByteArray(1, char(kEot)) + char(chip); }

SimOptions TestOptions() {
  SimOptions options;
  options.busConfigureMs = 0;
  return options;
}

SimRig::SimRig(const QString& preset, const SimOptions& options, const QString& imageDir) {
  std::optional<InstrumentModel> instrument = BuildPreset(preset);
  EXPECT_TRUE(instrument.has_value()) << preset.toStdString();
  QString error;
  std::unique_ptr<Device> device = Device::Create(std::move(*instrument), imageDir, false, error);
  EXPECT_TRUE(device) << error.toStdString();
  // The simulator starts at the manual clock's current time, in microseconds.
  sim = std::make_unique<Simulator>(std::move(device), options, NowUs());
  port.Connect(1, sim.get());
  // The loopback line runs at the port's rate, as a real line would.
  LineSettings line;
  line.baud = options.baud;
  port.Configure(line);
  QString openError;
  EXPECT_TRUE(port.Open(1, openError));
}

// Entry i starts at byte 2 + 10 * i, so entry 0 takes bytes 2-11. The loop stops at the stored
// count or where the next entry would run past the blocks read.
std::vector<MapEntry> DecodeDatamap(Simulator& sim, int device, int chip, int start, int blocks) {
  QByteArray map;
  for (int b = 0; b < blocks; ++b) map += sim.ReadFlash(device, chip, start + b);
  std::vector<MapEntry> entries;
  const int count = BigEndian16(map, 0);
  for (int i = 0; i < count && 2 + 10 * (i + 1) <= map.size(); ++i) {
    const int at = 2 + 10 * i;
    entries.push_back({BigEndian16(map, at), BigEndian16(map, at + 2), BigEndian16(map, at + 4),
                       BigEndian16(map, at + 6), BigEndian16(map, at + 8)});
  }
  return entries;
}

}  // namespace orvane::sim::test
