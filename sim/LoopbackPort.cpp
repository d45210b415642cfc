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
  const int64_t deadlineMs = clock_.MonotonicMs() + std::max(timeoutMs, 0);
  for (;;) {
    Pump();
    const int64_t nowMs = clock_.MonotonicMs();
    if (!received_.isEmpty() || !open_ || nowMs >= deadlineMs) break;
    int64_t waitMs = deadlineMs - nowMs;
    const int64_t nextUs = sim_ ? sim_->NextEventUs() : Simulator::kNever;
    if (nextUs != Simulator::kNever) waitMs = std::clamp<int64_t>((nextUs - nowMs * 1000 + 999) / 1000, 1, waitMs);
    clock_.SleepMs(static_cast<int>(waitMs));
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
