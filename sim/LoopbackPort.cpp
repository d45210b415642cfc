/*
 * Connects the program's serial port calls to simulators in the same process, kept in a map from
 * port number to simulator. Open looks up the number and binds its simulator, Write hands bytes to
 * it, and Read pumps its output into a buffer until bytes arrive, the port closes or the timeout
 * passes. Unplugging takes the number out of the map, so later writes fail, reads report failure
 * and the number cannot be opened again. Time is the clock's monotonic microseconds.
 */
#include "sim/LoopbackPort.h"

#include <algorithm>
#include <utility>

#include "platform/SerialPorts.h"

namespace orvane::sim {

// Connecting a number again replaces its simulator.
void LoopbackPort::Connect(int portNumber, Simulator* sim) { ports_[portNumber] = sim; }

void LoopbackPort::UnplugAfterWrites(int writes) {
  writesLeft_ = writes;
  // Erasing the number at once leaves the port marked open but unusable.
  if (writes == 0) ports_.erase(number_);
}

void LoopbackPort::DenyAccess(int portNumber, const QString& group) { denied_[portNumber] = group; }

bool LoopbackPort::Open(int portNumber, QString& errorText) {
  // Reopening the open number keeps its buffer and counts neither an open nor a close; any other
  // number first closes the current port.
  if (open_ && portNumber == number_) return true;
  Close();
  const auto it = ports_.find(portNumber);
  number_ = portNumber;
  deniedGroup_.clear();
  // Denial is checked before existence, so a denied number needs no Connect. number_ is set even
  // when opening fails.
  if (const auto denied = denied_.find(portNumber); denied != denied_.end()) {
    deniedGroup_ = denied->second;
    errorText = QStringLiteral("Comm %1 (loopback): ").arg(portNumber) + JoinGroupAdvice(deniedGroup_);
    return false;
  }
  if (it == ports_.end()) {
    errorText = QStringLiteral("Comm port %1 does not exist.").arg(portNumber);
    return false;
  }
  sim_ = it->second;
  open_ = true;
  readFailed_ = false;
  ++opens_;
  if (sim_) {
    sim_->SetBaud(settings_.baud);
    // What the instrument sent while nobody listened is gone.
    sim_->Transmit(NowUs());
  }
  return true;
}

void LoopbackPort::Close() {
  if (open_) ++closes_;
  open_ = false;
  // Bytes already pumped but not yet read are dropped.
  received_.clear();
}

bool LoopbackPort::Configure(const LineSettings& settings) {
  settings_ = settings;
  if (open_ && sim_) sim_->SetBaud(settings.baud);
  return true;
}

bool LoopbackPort::Write(const QByteArray& bytes) {
  if (!open_ || !ports_.contains(number_)) return false;
  if (sim_) sim_->Receive(bytes, NowUs());
  // The write that uses up the count still reaches the simulator before the number goes away. A
  // negative count never runs down.
  if (writesLeft_ > 0 && --writesLeft_ == 0) ports_.erase(number_);
  return true;
}

void LoopbackPort::Pump() {
  if (open_ && sim_) received_ += sim_->Transmit(NowUs());
}

QByteArray LoopbackPort::Read(int timeoutMs, qsizetype) {
  // Only an open, unplugged port reports a failed read; a closed port just returns nothing.
  readFailed_ = open_ && !ports_.contains(number_);
  if (readFailed_) return {};
  // A negative timeout counts as zero, which still pumps once.
  const int64_t deadlineUs = NowUs() + int64_t{std::max(timeoutMs, 0)} * 1000;
  for (;;) {
    Pump();
    const int64_t nowUs = NowUs();
    if (!received_.isEmpty() || !open_ || nowUs >= deadlineUs) break;
    // For example, with now at 1000 us, the deadline at 5000 and the next event at 1200, it sleeps
    // 200. An event already due sleeps 1, and no event at all sleeps the whole 4000 left.
    const int64_t nextUs = sim_ ? sim_->NextEventUs() : Simulator::kNever;
    // Sleep until the simulator has something to say, not longer than asked.
    clock_.SleepUs(std::clamp<int64_t>(nextUs == Simulator::kNever ? deadlineUs - nowUs : nextUs - nowUs, 1,
                                       deadlineUs - nowUs));
  }
  // Hands over everything gathered and leaves the buffer empty.
  return std::exchange(received_, QByteArray());
}

}  // namespace orvane::sim
