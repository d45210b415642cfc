// Sending loader packets: escaping, CRC, the wait for the acknowledgement,
// retries with a port reset and cancel, the bus context switch and the
// recovery of the external magnetometer; ending the loader on every chip.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

class Program;

constexpr int kAckTimeoutMs = 1200;
constexpr int kMaxPacketAttempts = 8;
constexpr int kBusConfiguringTimeoutMs = 120000;

// Sends the link's transmit buffer and waits for its answer; returns the
// number of failed attempts. Success is in link.packetOk.
int SendPacket(Program& program, bool quiet, bool noSwitch);
void SendByteEscaped(Program& program, uint8_t byte);
// Serves received bytes until the acknowledgement wait ends: ACK, NAK, an ACK
// packet, or the time-out (which sets link.packetTimedOut).
void AwaitAcknowledgement(Program& program);

void SendEotToChips(Program& program);
// Ends the loader, forgets the section lists and hands the port back to the
// search; false when chip 1 did not accept its EOT (then "1" is added to
// failedChips).
bool CloseLoaderLink(Program& program, QString& failedChips, bool final);

void ShowStatus(Program& program, const QString& text, bool toMainWindow);
void NonFatalError(Program& program, const QString& text);

// Asks for one block ("R" packet, awaiting its contents); returns the failed
// attempts, success in link.packetOk and the bytes in link.blockData.
int RequestBlock(Program& program, int chip, int block);

// The 64 bytes of the last block contents packet as hex; and storing them
// into a chip's block cache.
QByteArray BlockDataHex(const Program& program);
void StoreBlock(Program& program, int chip, int block, bool mark);

}  // namespace orvane
