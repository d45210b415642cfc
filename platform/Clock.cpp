#include "platform/Clock.h"

#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace orvane {

int64_t SteadyClock::MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t SteadyClock::MonotonicUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::SleepUs(int64_t us) {
#ifdef __linux__
  // Whoever sleeps by the microsecond keeps time at line speed: the kernel's
  // default slack of 50 us on every wake-up would add to each turnaround.
  static thread_local const bool fine = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  (void)fine;
#endif
  if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

int32_t TickCounter::TickMs() {
  const int64_t now = clock_.MonotonicMs();
  if (!started_) {
    started_ = true;
    startMs_ = now;
  }
  const int64_t value = (now - startMs_) - 2000000000LL;
  // Two's-complement wrap into 32 bits.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace orvane
