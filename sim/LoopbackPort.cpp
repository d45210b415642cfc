#include "sim/LoopbackPort.h"

#include <algorithm>

namespace orvane::sim {

void LoopbackPort::Connect(int portNumber, Simulator* sim) { ports_[portNumber] = sim; }

bool LoopbackPort::Open(int portNumber, QString& errorText) {
  if (open_ && portNumber == number_) return true;
  Close();
  const auto it = ports_.find(portNumber);
  number_ = portNumber;
  if (it == ports_.end()) {
    errorText = QStringLiteral("Comm port %1 does not exist.").arg(portNumber);
    return false;
  }
  sim_ = it->second;
  open_ = true;
  if (sim_) {
    sim_->SetBaud(settings_.baud);
    // What the instrument sent while nobody listened is gone.
    sim_->Transmit(NowUs());
  }
  return true;
}

void LoopbackPort::Close() {
  open_ = false;
  received_.clear();
}

bool LoopbackPort::Configure(const LineSettings& settings) {
  settings_ = settings;
  if (open_ && sim_) sim_->SetBaud(settings.baud);
  return true;
}

bool LoopbackPort::Write(const QByteArray& bytes) {
  if (!open_) return false;
  if (sim_) sim_->Receive(bytes, NowUs());
  return true;
}

void LoopbackPort::Pump() {
  if (open_ && sim_) received_ += sim_->Transmit(NowUs());
}

QByteArray LoopbackPort::Read(int timeoutMs, qsizetype maxBytes) {
  const int64_t deadlineUs = NowUs() + int64_t{std::max(timeoutMs, 0)} * 1000;
  for (;;) {
    Pump();
    const int64_t nowUs = NowUs();
    if (!received_.isEmpty() || !open_ || nowUs >= deadlineUs) break;
    const int64_t nextUs = sim_ ? sim_->NextEventUs() : Simulator::kNever;
    // Sleep until the simulator has something to say, not longer than asked.
    clock_.SleepUs(std::clamp<int64_t>(nextUs == Simulator::kNever ? deadlineUs - nowUs : nextUs - nowUs, 1,
                                       deadlineUs - nowUs));
  }
  const QByteArray out = received_.left(maxBytes);
  received_.remove(0, out.size());
  return out;
}

qsizetype LoopbackPort::BytesWaiting() {
  Pump();
  return received_.size();
}

}  // namespace orvane::sim
