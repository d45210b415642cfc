// The program side of the simulator's tests at its barest: raw packets out,
// packets and control codes back, over any serial port; plus a clock that
// only moves when someone sleeps, and the usual rig around one preset.
#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "sim/LoopbackPort.h"
#include "sim/Presets.h"
#include "sim/Simulator.h"
#include "sim/Wire.h"
#include "support/ManualClock.h"

namespace orvane::sim::test {

using ::orvane::test::ManualClock;

struct Exchange {
  bool ack = false;
  bool nak = false;
  bool timedOut = false;
  std::vector<QByteArray> packets;  // every 72 bytes received, CRC right or not
  std::vector<uint8_t> controls;    // control codes other than ACK and NAK
  int rawBytes = 0;                 // bytes on the line, escapes included

  // The first packet of that kind with a valid CRC, or empty.
  QByteArray Packet(char kind) const;
  QByteArray ErrorCode() const;  // of the first "E" packet
};

class SimTestClient {
 public:
  SimTestClient(SerialPort& port, Clock& clock) : port_(port), clock_(clock) {}

  bool Wake(int timeoutMs = 1500);
  // Seals and escapes the content, sends it and collects the answer until
  // ACK, NAK or the time-out.
  Exchange Send(const QByteArray& content, int timeoutMs = 1200);
  Exchange SendRaw(const QByteArray& bytes, int timeoutMs = 1200);
  Exchange Await(int timeoutMs);
  void Cancel();

  static QByteArray Query(int chip);
  static QByteArray Read(int chip, int block);
  static QByteArray Write(int chip, int block, const QByteArray& data);
  static QByteArray Devices(int masterChip, int firstOffset);
  static QByteArray Switch(int masterChip, int device, int chip);
  static QByteArray Eot(int chip);

 private:
  SerialPort& port_;
  Clock& clock_;
  Unescaper unescaper_;
  QByteArray rx_;
  QByteArray pending_;
};

// Options that keep tests short: no bus configuring time.
SimOptions TestOptions();

// One preset on port 1 of a loopback port, driven by a manual clock.
struct SimRig {
  explicit SimRig(const QString& preset, const SimOptions& options = TestOptions(), const QString& imageDir = {});
  // Wakes the loader; false when it did not answer.
  bool Wake() { return client.Wake(); }
  Exchange Send(const QByteArray& content, int timeoutMs = 1200) { return client.Send(content, timeoutMs); }
  int64_t NowUs() const { return clock.nowMs * 1000; }

  ManualClock clock;
  std::unique_ptr<Simulator> sim;
  LoopbackPort port{clock};
  SimTestClient client{port, clock};
};

// The datamap entries (five values each) of a chip's flash.
struct MapEntry {
  int type, version, start, blocks, crc;
};
std::vector<MapEntry> DecodeDatamap(Simulator& sim, int device, int chip, int start, int blocks);

}  // namespace orvane::sim::test
