// A serial port whose far end is a simulator in the same process: what the
// program writes reaches the simulator, what the simulator sends can be read.
// Port numbers work as on a real machine, so the program's port search runs
// unchanged; time comes from the program's clock, so a test clock makes the
// whole exchange deterministic.
#pragma once

#include <QByteArray>
#include <map>

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "sim/Simulator.h"

namespace orvane::sim {

class LoopbackPort final : public SerialPort {
 public:
  explicit LoopbackPort(Clock& clock) : clock_(clock) {}

  // Makes port number portNumber exist with sim on its line; a null sim is a
  // port with nothing connected. Other numbers do not exist.
  void Connect(int portNumber, Simulator* sim);
  // The device behind the open port goes away after that many more writes
  // (0: now), as a pulled USB adapter does: reads and writes fail, and the
  // number cannot be opened again.
  void UnplugAfterWrites(int writes);
  // Port number portNumber exists and this user may not open it: only the
  // members of group may.
  void DenyAccess(int portNumber, const QString& group);
  // How often a port was opened and an open port closed.
  int Opens() const { return opens_; }
  int Closes() const { return closes_; }

  bool Open(int portNumber, QString& errorText) override;
  QString DeniedGroup() const override { return deniedGroup_; }
  void Close() override;
  bool IsOpen() const override { return open_; }
  int PortNumber() const override { return number_; }
  bool Configure(const LineSettings& settings) override;
  LineSettings Settings() const override { return settings_; }
  bool Write(const QByteArray& bytes) override;
  QByteArray Read(int timeoutMs, qsizetype expectBytes = 1) override;
  bool ReadFailed() const override { return readFailed_; }

 private:
  int64_t NowUs() { return clock_.MonotonicUs(); }
  void Pump();

  Clock& clock_;
  std::map<int, Simulator*> ports_;
  std::map<int, QString> denied_;  // port number: the group that may open it
  QString deniedGroup_;
  int number_ = 0;
  bool open_ = false;
  Simulator* sim_ = nullptr;
  LineSettings settings_;
  QByteArray received_;
  int writesLeft_ = -1;  // until the device goes away; -1: it stays
  bool readFailed_ = false;
  int opens_ = 0;
  int closes_ = 0;
};

}  // namespace orvane::sim
