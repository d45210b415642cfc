// Sending loader packets: escaping, CRC, the wait for the acknowledgement,
// retries with a port reset and cancel, the bus context switch and the
// recovery of the external magnetometer; ending the loader on every chip.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

#include "link/LinkState.h"

namespace orvane {

class Program;

constexpr int kAckTimeoutMs = 1200;
constexpr int kMaxPacketAttempts = 8;
constexpr int kBusConfiguringTimeoutMs = 120000;

// The request the next one starts from: the one in progress, else the last.
PacketRequest NextRequest(const LinkState& link);

// What came of one exchange.
struct PacketResult {
  bool ok = false;
  int failedAttempts = 0;
  std::array<uint8_t, kBlockBytes> blockData{};  // the block, when one was asked for
  // Why the last failed attempt failed; None when no attempt did.
  PacketCause cause = PacketCause::None;
  QString errorCode;  // with PacketCause::ErrorPacket: the error packet's code
};

// How an exchange goes about it; ordinary packets take the defaults.
struct SendFlags {
  bool quiet = false;        // no retry message box and no retry status
  bool noBusSwitch = false;  // no bus context switch, no re-addressing to the bus master: sent as built
};

// Sends the request and waits for its answer, with retries. The exchange owns
// its request; the link points at it meanwhile (the receiver answers it) and
// keeps it, with link.packetOk, as the last exchange's when it ends.
PacketResult SendPacket(Program& program, const PacketRequest& request, SendFlags flags = {});
void SendByteEscaped(Program& program, uint8_t byte);
// Serves received bytes until the acknowledgement wait ends: ACK, NAK, an ACK
// packet, or the time-out (which sets link.packetTimedOut).
void AwaitAcknowledgement(Program& program);

// Ends the loader on every chip; true when chip 1 accepted its EOT.
bool SendEotToChips(Program& program);
// Ends the loader, forgets the section lists and hands the port back to the
// search; false when chip 1 did not accept its EOT (then "1" is added to
// failedChips).
bool CloseLoaderLink(Program& program, QString& failedChips, bool final);

void ShowStatus(Program& program, const QString& text, bool toMainWindow);
void NonFatalError(Program& program, const QString& text);

// Asks for one block ("R" packet, awaiting its contents).
PacketResult RequestBlock(Program& program, int chip, int block);

// The 64 bytes of the last block contents packet as hex; and storing them
// into a chip's block cache.
QByteArray BlockDataHex(const Program& program);
void StoreBlock(Program& program, int chip, int block, bool mark);

}  // namespace orvane
