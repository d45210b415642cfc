/*
 * Builds outgoing loader packets by patching a copy of the caller's request. Each builder writes
 * the kind and chip bytes, then its kind's own fields, and sets the reply flags the link waits on.
 * Bytes and flags a builder does not touch keep the values of the request passed in.
 */
#include "link/Requests.h"

#include <algorithm>

namespace orvane {

namespace {

void Address(PacketRequest& request, uint8_t kind, int chip) {
  request.bytes[kKindOffset] = kind;
  request.bytes[kChipOffset] = static_cast<uint8_t>(chip);
}

// High byte first, and only the low 16 bits are kept: block 300 gives 0x01 then 0x2C.
void PutBlockNumber(PacketRequest& request, int block) {
  request.bytes[kBlockOffset] = static_cast<uint8_t>(block >> 8);
  request.bytes[kBlockOffset + 1] = static_cast<uint8_t>(block & 0xFF);
}

}  // namespace

PacketRequest QueryRequest(PacketRequest from, int chip) {
  Address(from, kQueryPacket, chip);
  from.awaitingChipInfo = from.receiving = true;
  return from;
}

PacketRequest ReadBlockRequest(PacketRequest from, int chip, int block) {
  Address(from, kReadPacket, chip);
  PutBlockNumber(from, block);
  from.awaitingBlock = from.receiving = true;
  return from;
}

// Only the kind byte changes, so the chip, the block number and the written data bytes are resent
// as they were. The other reply flags stay as the written request left them.
PacketRequest ReadBackRequest(PacketRequest written) {
  written.bytes[kKindOffset] = kReadPacket;
  written.awaitingBlock = written.receiving = true;
  return written;
}

PacketRequest WriteBlockRequest(PacketRequest from, int chip, int block, const QByteArray& data) {
  Address(from, kWritePacket, chip);
  PutBlockNumber(from, block);
  const auto dataStart = from.bytes.begin() + kBlockDataOffset;
  // Data beyond one block are ignored: with 10 bytes given, 10 are copied and the rest of the
  // block is zero-filled.
  const qsizetype given = std::min<qsizetype>(data.size(), kBlockBytes);
  std::copy_n(data.begin(), given, dataStart);
  std::fill(dataStart + given, dataStart + kBlockBytes, uint8_t{0});
  ExpectNoReply(from);
  return from;
}

// The reply flags are left as in the request passed in.
PacketRequest EotRequest(PacketRequest from, int chip) {
  Address(from, kEot, chip);
  return from;
}

PacketRequest DeviceListRequest(PacketRequest from, int masterChip, int firstDevice) {
  Address(from, kDeviceListPacket, masterChip);
  from.bytes[kFirstDeviceOffset] = static_cast<uint8_t>(firstDevice);
  from.awaitingQbxInfo = from.receiving = true;
  return from;
}

PacketRequest SwitchRequest(PacketRequest from, int masterChip, int device, int chip) {
  Address(from, kSwitchPacket, masterChip);
  from.bytes[kSwitchDeviceOffset] = static_cast<uint8_t>(device);
  from.bytes[kSwitchChipOffset] = static_cast<uint8_t>(chip);
  // receiving is left as it was, unlike ExpectNoReply, which clears it too.
  from.awaitingBlock = from.awaitingChipInfo = from.awaitingQbxInfo = false;
  return from;
}

void ExpectNoReply(PacketRequest& request) {
  request.awaitingBlock = request.awaitingChipInfo = request.awaitingQbxInfo = request.receiving = false;
}

}  // namespace orvane
