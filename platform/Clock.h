// Time as the program sees it: the millisecond tick and a plain sleep.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start.
  virtual int64_t MonotonicMs() = 0;
  virtual void SleepMs(int ms) = 0;
  // Finer versions, for whoever keeps time at line speed (a byte at
  // 115 200 baud takes 87 microseconds).
  virtual int64_t MonotonicUs() { return MonotonicMs() * 1000; }
  virtual void SleepUs(int64_t us) { SleepMs(static_cast<int>((us + 999) / 1000)); }
};

class SteadyClock final : public Clock {
 public:
  int64_t MonotonicMs() override;
  void SleepMs(int ms) override;
  int64_t MonotonicUs() override;
  void SleepUs(int64_t us) override;
};

// The program's tick counter: starts near -2 000 000 000 on the first reading
// and wraps within the signed 32-bit range, so callers only ever subtract.
class TickCounter {
 public:
  explicit TickCounter(Clock& clock) : clock_(clock) {}
  int32_t TickMs();

 private:
  Clock& clock_;
  bool started_ = false;
  int64_t startMs_ = 0;
};

}  // namespace orvane
