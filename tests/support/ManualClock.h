// Time that moves only when someone sleeps: every wait passes at once, and a
// run is the same every time.
#pragma once

#include <algorithm>

#include "platform/Clock.h"

namespace orvane::test {

class ManualClock final : public Clock {
 public:
  int64_t MonotonicMs() override { return nowMs; }
  // A sleep of 0 still moves time on, so a loop that waits that way ends.
  void SleepMs(int ms) override { nowMs += std::max(ms, 1); }
  int64_t nowMs = 1000000;
};

}  // namespace orvane::test
