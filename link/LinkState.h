// What the link knows about the conversation on the serial port: the packet
// being sent and received, the flags of the exchange in progress, the chips
// of the instrument and the devices on its bus.
#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "device/ChipImage.h"
#include "device/FirmwareVersion.h"

namespace orvane {

class LinkThread;

constexpr int kPacketContentBytes = 70;
constexpr int kPacketBytes = 72;
constexpr int kMaxBusDevices = 65;
constexpr int kBusConfiguring = 150;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kAck = 6;
constexpr uint8_t kNak = 21;
constexpr uint8_t kBel = 7;
constexpr uint8_t kCan = 24;
constexpr uint8_t kEot = 4;

// Why an attempt at an exchange failed.
enum class PacketCause : uint8_t {
  None,
  TimedOut,            // neither ACK nor NAK came in time
  Nak,                 // the instrument refused the packet
  BadCrc,              // a reply packet arrived damaged
  ErrorPacket,         // an error packet; its code goes with it
  InvalidCommand,      // a control code other than ACK, NAK and BEL
  UnrecognizedPacket,  // a reply packet of no known kind
  PassThrough,         // the bus master still passed packets on to a bus device
  NoBlock,             // no contents of the block asked for: none came, or another block's
  NoChipInfo,          // no chip info packet came
  NoBusInfo,           // no QBX info packet came
  BusConfiguring,      // the bus was still configuring when its wait ran out
  Canceled,            // not sent: the job it belongs to was stopped by the user
};

// One loader packet to send and the reply it waits for. A request starts from
// what the link last sent (bytes a packet kind leaves undefined go out as they
// were), with the reply flags as the link has them.
struct PacketRequest {
  std::array<uint8_t, kPacketContentBytes + 1> bytes{};
  bool awaitingBlock = false;
  bool awaitingChipInfo = false;
  bool awaitingQbxInfo = false;
  bool receiving = false;
};

struct BusDevice {
  int productType = -1;
  int serialNumber = -1;
  QString versionText;
  int versionLines = 0;
};

// The values a datamap teaches about the instrument it belongs to.
struct LearnedValues {
  FirmwareVersion instrumentVersion;
  int instrumentProductType = 0;
  int instrumentSerial = 0;
  FirmwareVersion edcVersion;
  int edcProductType = 0;
  int edcSerial = 0;
  // Airspeed colour limits (type 13 and 14 entries, Vso to Vne) and
  // magnetic inclination (type 15), as the instrument holds them; nothing
  // where it has no such entry.
  std::array<std::optional<int>, 5> airspeed{};
  std::optional<double> inclination;
};

struct LinkState {
  // The port and the search.
  bool instrumentFound = false;
  bool restartSearch = false;  // the search starts over (after a disconnection)
  bool portReleased = false;   // a message box has let go of the port: no search meanwhile
  // The thread that owns the port; none when the port is used from one thread
  // only (the command line, the tests).
  LinkThread* thread = nullptr;
  bool loaderMode = false;
  bool linkConnected = false;
  QByteArray output;  // bytes written and not yet flushed
  QString lastOpenError;  // why the last port could not be opened

  // The exchange.
  // The request of the exchange in progress, which the receiver answers and
  // clears the reply flags of. It belongs to that exchange: an exchange inside
  // another one points the link at its own request and back when it ends, so
  // it never touches its caller's. Between exchanges: the last one's request.
  PacketRequest* exchange = nullptr;
  PacketRequest lastRequest;
  PacketRequest& Current() { return exchange ? *exchange : lastRequest; }
  const PacketRequest& Current() const { return exchange ? *exchange : lastRequest; }
  std::array<uint8_t, kPacketBytes + 1> rxBuffer{};
  int rxCount = 0;
  bool escapePending = false;
  uint16_t txCrc = 0;
  bool packetOk = false;
  bool awaitingAck = false;
  // What the answer to the attempt in progress showed wrong first (None:
  // nothing so far), and the code when that was an error packet.
  PacketCause packetError = PacketCause::None;
  QString errorCode;
  bool packetTimedOut = false;
  bool qbxConfiguring = false;
  bool invalidCommandSeen = false;
  bool quietProbe = false;
  std::array<uint8_t, kBlockBytes> blockData{};

  // The bus.
  int targetQbxIndex = 0;
  int lastQbxIndex = 0;
  int lastQbxChip = 0;
  int qbxMasterChip = 0;
  int qbxDeviceCount = 0;
  std::array<BusDevice, kMaxBusDevices> qbxDevices{};

  // The instrument.
  int chipCount = 0;
  ChipImages chips{};
  std::array<bool, kMaxChips> optionalChip{};
  bool loaderAnswered = false;
  // A datamap with an invalid entry was decoded since the connection began:
  // the instrument's memory may hold an upload that was cut short.
  bool badDatamapSeen = false;
  LearnedValues learned;

  // Recovery of the external magnetometer.
  bool edcMasterReset = false;
  bool edcVerifyWrites = false;
  bool resettingChip = false;

  bool disconnectGuard = false;
  // The running operation has been aborted (since the last Connect).
  bool operationAborted = false;
  // AbortOperation calls so far: an exchange during which one came is not
  // tried again, while the packets that follow (the ending of the loader)
  // get their attempts.
  int abortCount = 0;
  QString loaderWakeText = QStringLiteral("**");

  void NoteError(PacketCause cause, const QString& code = {}) {
    if (packetError != PacketCause::None) return;
    packetError = cause;
    errorCode = code;
  }
};

// The devices on the bus, not counting the instrument itself (entry 0).
inline int BusDeviceCount(const LinkState& link) { return std::clamp(link.qbxDeviceCount, 0, kMaxBusDevices - 1); }

}  // namespace orvane
