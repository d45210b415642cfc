// The simulated instrument on the far end of a serial line: its run mode, its
// boot loaders with the packet exchange, the QBX bus and the EDC behind it,
// faults and line pacing. Pure: it is handed received bytes and the time, and
// hands back what it sends; the loopback port and the pseudo-terminal drive it.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "sim/Device.h"
#include "sim/Faults.h"
#include "sim/Transcript.h"
#include "sim/Wire.h"

namespace orvane::sim {

struct SimOptions {
  int baud = 115200;
  bool pacing = false;        // bytes take 10 bits' time each, both ways
  int wakeDelayMs = 100;      // wake text to the loader's ACK
  int restartDelayMs = 1500;  // EOT to chip 0 until run mode again
  int chipResetMs = 200;      // another chip restarting after its EOT
  int runLinePeriodMs = 1000;
  int busConfigureMs = 2000;  // after start the bus master reports 150 this long
  int powerOffMs = 3000;      // a power loss lasts this long
  // After an EOT to chip 0 that ends a loader session which staged a loader
  // update (wrote chip 0 blocks that no section of its datamap holds), the
  // firmware installs it while its run screen shows, then comes back into the
  // loader by itself after this long.
  int loaderUpdateRunMs = 10000;
};

class Simulator {
 public:
  enum class Mode { Run, Loader, Off };
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  // The instrument is switched on at nowUs (microseconds on any steady scale
  // the caller keeps using).
  Simulator(std::unique_ptr<Device> device, const SimOptions& options, int64_t nowUs);

  bool StartTranscript(const QString& path, QString& error);

  // Bytes the program sent, at nowUs.
  void Receive(const QByteArray& bytes, int64_t nowUs);
  // Everything the instrument has put on the line by nowUs and not handed out.
  QByteArray Transmit(int64_t nowUs);
  // When something next happens (a byte to send, a byte to take in, a
  // timer); kNever when the instrument waits for input.
  int64_t NextEventUs();

  void SetBaud(int baud);
  Mode CurrentMode(int64_t nowUs);

  void AddFault(const FaultRule& rule);
  void ClearFaults();
  int FaultCount(FaultKind kind) const;

  // What arrived from the program: packets (with a good CRC) of a kind,
  // to a chip byte and a block when these are 0 or more; control codes.
  int PacketsReceived(int kind, int chip = -1, int block = -1) const;
  int ControlsReceived(uint8_t code) const;

  // Flash as the instrument holds it; device 0 is the one on the line.
  QByteArray ReadFlash(int device, int chip, int block);
  QString Describe() const;
  QString FaultReport() const;

 private:
  struct Answer {
    QByteArray reply;  // sealed packet
    QByteArray error;  // sealed "E" packet
    bool ack = false;
    bool restart = false;
  };
  // Byte times on the line: consecutive bytes follow each other at the line
  // rate, a byte after a pause starts at once.
  struct Pacer {
    int64_t anchorUs = 0;
    int64_t count = 0;
    int64_t lastUs = 0;
    int64_t Next(int64_t atUs, double byteUs);
  };

  void RunUntil(int64_t nowUs);
  void OnByte(uint8_t byte, int64_t t);
  void OnPacket(const QByteArray& packet, int64_t t);
  Answer Execute(Device& device, int chip, const QByteArray& packet, bool forwarded, int64_t t);
  QByteArray ChipInfo(const Device& device, int chip, int64_t t) const;
  QByteArray DeviceList(int firstOffset) const;
  void Boot(int64_t t);
  // The session wrote chip 0 blocks outside its datamap and its sections.
  bool LoaderUpdateStaged() const;
  void EnterLoader(int64_t t, const char* why);
  void PowerOff(int64_t t, int64_t offUs, const char* why);
  void Emit(const QByteArray& bytes, int64_t t);
  void Note(int64_t t, const char* direction, const QByteArray& what, const QByteArray& bytes = {});
  double ByteUs() const;

  mutable std::mutex mutex_;
  std::unique_ptr<Device> host_;
  SimOptions options_;
  int64_t startUs_ = 0;
  Mode mode_ = Mode::Run;
  int64_t bootUs_ = 0;
  int64_t nextLineUs_ = kNever;
  std::optional<int64_t> powerOnUs_;
  // Chip 0 blocks written in this loader session; a loader update started
  // by the last restart, and when it hands back to the loader.
  std::set<int> sessionWrites_;
  bool loaderUpdateRestart_ = false;
  std::optional<int64_t> loaderReturnUs_;
  std::deque<std::pair<int64_t, uint8_t>> input_;
  std::deque<std::pair<int64_t, uint8_t>> output_;
  Pacer inPacer_;
  Pacer outPacer_;
  int64_t busyUntilUs_ = 0;
  int wakeMatched_ = 0;
  Unescaper unescaper_;
  QByteArray rx_;
  int contextDevice_ = 0;
  int contextChip_ = 0;
  QByteArray lastPacket_;
  int attempt_ = 0;
  FaultSet faults_;
  Transcript transcript_;
  std::map<std::tuple<int, int, int>, int> packetsReceived_;  // (kind, chip byte, block or -1)
  std::array<int, 256> controlsReceived_{};
};

}  // namespace orvane::sim
