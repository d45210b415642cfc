/*
 * Turns the instrument's bytes into link events while a connection or the loader is active.
 * ReceiveByte undoes the escaping: escaped control codes go to OnControlCode, and other bytes
 * collect in link.rxBuffer, but only while the current request is receiving. A full packet goes to
 * OnPacket, which checks the CRC and the pass-through bit, then dispatches by kind to the error,
 * chip info, bus info, block and ACK handlers. These clear the wait flags the acknowledgement wait
 * watches (link.awaitingAck and the awaiting flags of link.Current()) and record failures with
 * link.NoteError. escapePending, rxCount and rxBuffer live in the link, so a packet may arrive
 * spread over several chunks.
 */
#include "link/Receiver.h"

#include "device/Datamap.h"
#include "link/Connection.h"
#include "link/Crc16.h"
#include "link/HexText.h"
#include "link/Packet.h"
#include "link/Requests.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"

namespace orvane {

namespace {


QByteArray PacketHex(const uint8_t* bytes, int count) {
  return BytesToHex(QByteArray(reinterpret_cast<const char*>(bytes), count));
}

// BEL announces an error packet: it starts reception and resets rxCount so the packet fills
// rxBuffer from offset 0. NAK both records the cause and ends the wait, so the sender sees an
// answer that failed. An unknown code in loader mode only sets a flag, with no message box.
void OnControlCode(Program& program, uint8_t code) {
  LinkState& link = program.link;
  switch (code) {
    case kAck:
      link.awaitingAck = false;
      program.Log(PortPrefix() + QStringLiteral(": Got ACK"));
      break;
    case kNak:
      link.NoteError(PacketCause::Nak);
      link.awaitingAck = false;
      program.Log(PortPrefix() + QStringLiteral(": Got NAK"));
      break;
    case kBel:
      link.Current().receiving = true;
      link.rxCount = 0;
      program.Log(PortPrefix() + QStringLiteral(": Got BEL (prepare for error message packet)"));
      break;
    default:
      link.NoteError(PacketCause::InvalidCommand);
      if (link.loaderMode)
        link.invalidCommandSeen = true;
      else
        NonFatalError(program, PortPrefix() + QStringLiteral(": Received invalid command from device!"));
      break;
  }
}

// Layout used here: offsets 2..5 hold the four-character code, offset 6 the chip it concerns, and
// offset 1 the chip that sent it. INIT is ignored completely and records no error.
void OnErrorPacket(Program& program) {
  LinkState& link = program.link;
  const auto& rx = link.rxBuffer;
  const QString code = QString::fromLatin1(reinterpret_cast<const char*>(&rx[2]), 4);
  const int chip = rx[6];
  program.Log(PortPrefix() + QStringLiteral(": Got Error Code: \"") + code + QLatin1Char('"'));
  if (code == QLatin1String("INIT")) return;
  if (code == QLatin1String("SPI!") || code == QLatin1String("SNAK")) {
    // Chip numbers above 5 are recorded as errors without looking up optionalChip.
    if (chip > 5) {
      link.NoteError(PacketCause::ErrorPacket, code);
    } else if (link.optionalChip[chip] && link.quietProbe) {
      // The optional chip is not there: its chip info will never come, and
      // the query has its answer.
      link.chips[chip].present = false;
      link.awaitingAck = false;
      if (chip == link.Current().bytes[1]) link.Current().awaitingChipInfo = false;
    } else {
      link.NoteError(PacketCause::ErrorPacket, code);
    }
  } else {
    link.NoteError(PacketCause::ErrorPacket, code);
  }
  // A quiet probe never shows a box, and the box appears only while packetError is set.
  if (link.quietProbe) return;
  if (link.packetError != PacketCause::None)
    NonFatalError(program, PortPrefix() + QStringLiteral(": error \"") + code + QStringLiteral("\": ") + kNewLine +
                               kNewLine + QStringLiteral("regarding chip #") + QString::number(chip + 1) + kNewLine +
                               QStringLiteral(" from chip #") + QString::number(rx[1] + 1) + kNewLine +
                               QStringLiteral("Click OK to retry."));
}

void OnChipInfo(Program& program) {
  LinkState& link = program.link;
  const auto& rx = link.rxBuffer;
  // Offset 1 is the answering chip, and it must be the chip the request addressed; a mismatch
  // aborts the operation.
  const int c = rx[1];
  if (c != link.Current().bytes[1]) {
    AbortOperation(program, PortPrefix() + QStringLiteral(": error! Chip #") + QString::number(c + 1) +
                                QStringLiteral(" is in the location where chip #") +
                                QString::number(link.Current().bytes[1] + 1) + QStringLiteral(" is supposed to be!"));
    return;
  }
  // Only chip 0 reports the chip count (offset 2, capped at kMaxChips), and that marks chips
  // 1..count-1 present.
  if (c == 0) {
    link.chipCount = std::min<int>(rx[2], kMaxChips);
    for (int i = 1; i < link.chipCount; ++i) link.chips[i].present = true;
  }
  // The bus master is recorded only when no bus device is targeted, and only for a nonzero device
  // count or while the bus is still configuring.
  if (rx[4] == 0x85 && rx[5] == 0x74 && link.targetQbxIndex == 0 &&
      (rx[3] != 0 || link.qbxDeviceCount == kBusConfiguring)) {
    link.qbxDeviceCount = rx[3];
    link.qbxMasterChip = c;
    link.qbxConfiguring = link.qbxDeviceCount == kBusConfiguring;
    if (link.qbxConfiguring) program.Log(QStringLiteral("QBX is still configuring"));
  }
  ChipImage& chip = link.chips[c];
  // The datamap start and length are big-endian. Flag byte 12: bit 0 means an EOT is needed, bit 1
  // selects 65536 blocks instead of 256, and bit 2 selects variable sectors.
  chip.datamapStart = rx[8] << 8 | rx[9];
  chip.datamapBlocks = rx[10] << 8 | rx[11];
  chip.needsEot = rx[12] & 1;
  chip.blockCount = (rx[12] & 2) ? 65536 : 256;
  chip.variableBlocks = rx[12] & 4;
  chip.blockSizes.clear();
  if (chip.variableBlocks) {
    // The sectors are taken as far as the chip reaches, each at least one
    // block: sizes that add up to more would send the plan past the end of
    // the block table, and a sector beyond the chip cannot be written anyway.
    int covered = 0;
    bool trusted = true;
    // Each two-byte entry holds a 5-bit exponent of the sector size in bytes, then an 11-bit
    // sector count; a zero byte ends the list. Example: 0x60 0x04 gives exponent 12 and count 4,
    // so 4096-byte sectors of 64 blocks each, four of them. Exponent 5 (32 bytes) still gives one
    // block but marks the list untrusted.
    for (int offset = 14; offset + 1 < kPacketContentBytes && rx[offset] != 0; offset += 2) {
      const int exponent = rx[offset] >> 3;
      const int count = (rx[offset] & 7) << 8 | rx[offset + 1];
      const int sectorBlocks = std::max(1, (1 << std::min(exponent, 30)) / kBlockBytes);
      trusted = trusted && sectorBlocks * kBlockBytes == 1 << std::min(exponent, 30);
      for (int i = 0; i < count; ++i) {
        // The last sector is clipped to the blocks that remain. Once covered reaches blockCount,
        // every further sector breaks out at once.
        const int blocks = std::min(sectorBlocks, chip.blockCount - covered);
        trusted = trusted && blocks == sectorBlocks;
        if (blocks <= 0) break;
        chip.blockSizes.append({blocks * kBlockBytes, false});
        covered += blocks;
      }
    }
    if (!trusted)
      program.Log(PortPrefix() + QStringLiteral(": chip #") + QString::number(c + 1) +
                  QStringLiteral(" reports sectors that do not fit its ") + QString::number(chip.blockCount) +
                  QStringLiteral(" blocks; they are taken as far as the chip reaches, each at least one block"));
  }
  // The block cache is reset to empty entries, one more than blockCount.
  chip.blocks.assign(static_cast<size_t>(chip.blockCount) + 1, CachedBlock{});
  link.Current().awaitingChipInfo = false;
}

void OnBusInfo(Program& program) {
  LinkState& link = program.link;
  const auto& rx = link.rxBuffer;
  const PacketRequest& request = link.Current();
  const QString ids = QString::number(rx[1]) + QLatin1Char(',') + QString::number(request.bytes[1]) + QLatin1Char(')');
  if (rx[1] != request.bytes[1]) {
    AbortOperation(program, PortPrefix() + QStringLiteral(": error! QBX info packet was corrupt (") + ids);
    return;
  }
  // Entries follow the request's first device index, at most 16 per packet. Device i is stored at
  // first+i and read from offset 4i+2 as a little-endian type and serial, so i=16 ends at offset
  // 69. Example: with 20 devices and first 0, devices 1..16 are filled.
  const int first = request.bytes[kFirstDeviceOffset];
  const int n = std::min(16, link.qbxDeviceCount - first);
  for (int i = 1; i <= n; ++i) {
    const int at = 4 * i + 2;
    const int type = rx[at] | rx[at + 1] << 8;
    const int serial = rx[at + 2] | rx[at + 3] << 8;
    if (first + i >= kMaxBusDevices) break;
    BusDevice& device = link.qbxDevices[first + i];
    device.productType = type;
    device.serialNumber = serial;
    // A type and serial that are both zero mean a missing device, which aborts the operation.
    if (type == 0 && serial == 0) {
      AbortOperation(program,
                     PortPrefix() + QStringLiteral(": error! QBX info packet reports one or more missing devices (") + ids);
      return;
    }
  }
  link.Current().awaitingQbxInfo = false;
}

void OnPacket(Program& program) {
  LinkState& link = program.link;
  auto& rx = link.rxBuffer;
  // rxCount is reset before any check, so the next byte starts a new packet even when this one is
  // rejected.
  link.rxCount = 0;
  program.Log(QStringLiteral("Got Loader Packet: ") + QString::fromLatin1(PacketHex(rx.data(), kPacketBytes)));
  if (!PacketCrcValid(program)) {
    link.NoteError(PacketCause::BadCrc);
    program.Log(PortPrefix() + QStringLiteral(": Invalid CRC"));
    return;
  }
  // The high bit of offset 1 means pass-through, which is an error only when no bus device is
  // targeted. lastQbxIndex and qbxMasterChip are set and the packet is otherwise dropped.
  if ((rx[1] & 0x80) && link.targetQbxIndex == 0) {
    link.NoteError(PacketCause::PassThrough);
    program.Log(PortPrefix() + QStringLiteral(
                                   ": QBX master is in passthru mode when it shouldn't be. Setting up to remove "
                                   "pass-thru mode (setting LastQBXIndex=1)"));
    link.lastQbxIndex = 1;
    link.qbxMasterChip = link.Current().bytes[1];
    return;
  }
  // The bit is cleared so the handlers below read a plain chip number.
  rx[1] &= 0x7F;
  switch (rx[kKindOffset]) {
    case kErrorPacket: OnErrorPacket(program); break;
    case kChipInfoPacket: OnChipInfo(program); break;
    case kBusInfoPacket: OnBusInfo(program); break;
    case kBlockPacket: {
      // For the chip and block asked for, else not the answer.
      PacketRequest& request = link.Current();
      // The chip and block bytes must equal the request's. Any other block packet is ignored and
      // awaitingBlock stays set.
      if (std::equal(rx.begin() + kChipOffset, rx.begin() + kBlockOffset + 2, request.bytes.begin() + kChipOffset)) {
        std::copy_n(rx.begin() + kBlockDataOffset, kBlockBytes, link.blockData.begin());
        request.awaitingBlock = false;
      }
      break;
    }
    case kAckPacket:
    // A packet whose kind byte equals the ACK control code also counts as an acknowledgement.
    case kAck:
      link.awaitingAck = false;
      program.Log(PortPrefix() + QStringLiteral(": Got ACK (as packet!)"));
      break;
    default:
      NonFatalError(program, PortPrefix() + QStringLiteral(": Received an unrecognized packet (0x") +
                                 QString::fromLatin1(ByteToHex(rx[0])) + QLatin1Char(')'));
      link.NoteError(PacketCause::UnrecognizedPacket);
      break;
  }
}

}  // namespace

QString PortPrefix() { return QStringLiteral("Port #1"); }

// The CRC covers the content bytes and is compared with the big-endian value at offsets 70-71. An
// all-zero content is refused whatever its CRC.
bool PacketCrcValid(const Program& program) {
  const auto& rx = program.link.rxBuffer;
  bool anyNonZero = false;
  for (int i = 0; i < kPacketContentBytes; ++i) anyNonZero |= rx[i] != 0;
  const uint16_t crc = Crc16Update(0, rx.data(), kPacketContentBytes);
  return anyNonZero && crc == (rx[70] << 8 | rx[71]);
}

void ReceiveByte(Program& program, uint8_t byte) {
  LinkState& link = program.link;
  bool control = false;
  // ESC ESC yields a literal ESC data byte, and ESC followed by any other byte is a control code.
  if (link.escapePending) {
    link.escapePending = false;
    control = byte != kEsc;
  } else if (byte == kEsc) {
    link.escapePending = true;
    return;
  }
  if (control) {
    OnControlCode(program, byte);
    return;
  }
  // Data bytes outside reception are dropped. A packet is complete at kPacketBytes bytes.
  if (!link.Current().receiving) return;
  link.rxBuffer[link.rxCount++] = byte;
  if (link.rxCount < kPacketBytes) return;
  OnPacket(program);
}

}  // namespace orvane
