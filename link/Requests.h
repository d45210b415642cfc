// The packet kinds of the loader protocol, where their fields lie, and the
// builders of the requests the program sends.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "link/LinkState.h"

namespace orvane {

// Offsets within a packet's content. Every packet starts with its kind and
// the chip it is for; numbers of two bytes are high byte first.
constexpr int kKindOffset = 0;
constexpr int kChipOffset = 1;
constexpr int kBlockOffset = 2;      // "R", "W", "B": the block number
constexpr int kBlockDataOffset = 6;  // "W", "B": the block's 64 data bytes
constexpr int kFirstDeviceOffset = 2;   // "D": the first bus device listed (0, 16, 32, ...)
constexpr int kSwitchDeviceOffset = 2;  // "X": the bus device the master talks to from now on
constexpr int kSwitchChipOffset = 3;    // "X": the chip on that device

// Kinds the program sends (the end of transmission is kEot).
constexpr uint8_t kQueryPacket = 'Q';
constexpr uint8_t kReadPacket = 'R';
constexpr uint8_t kWritePacket = 'W';
constexpr uint8_t kDeviceListPacket = 'D';
constexpr uint8_t kSwitchPacket = 'X';
// Kinds the instrument sends.
constexpr uint8_t kChipInfoPacket = 'C';
constexpr uint8_t kBusInfoPacket = 'I';
constexpr uint8_t kBlockPacket = 'B';
constexpr uint8_t kErrorPacket = 'E';
constexpr uint8_t kAckPacket = 'A';  // an acknowledgement sent as a packet (so is kAck)

// Each builder starts from the request given: the bytes its kind leaves
// undefined go out as they were, and so do the reply flags it does not name.
// A query waits for the chip's info, a read for the block's contents, a
// device list for the bus info.
PacketRequest QueryRequest(PacketRequest from, int chip);
PacketRequest ReadBlockRequest(PacketRequest from, int chip, int block);
// A read of the block the written request was for.
PacketRequest ReadBackRequest(PacketRequest written);
// Waits for no reply packet. The whole block is written: data shorter than a
// block are padded with zero bytes.
PacketRequest WriteBlockRequest(PacketRequest from, int chip, int block, const QByteArray& data);
// The chip resets and leaves its loader; only the acknowledgement answers.
PacketRequest EotRequest(PacketRequest from, int chip);
PacketRequest DeviceListRequest(PacketRequest from, int masterChip, int firstDevice);
// Points the bus master at a device's chip. No reply packet is waited for,
// while received bytes are kept as the request it stands in for keeps them.
PacketRequest SwitchRequest(PacketRequest from, int masterChip, int device, int chip);

// Waits for no reply packet.
void ExpectNoReply(PacketRequest& request);

}  // namespace orvane
