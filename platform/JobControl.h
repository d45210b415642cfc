// The one hand-over between a stop the user asks for (the progress window's
// Cancel or close, the first Ctrl-C) and the start of programming: whichever
// comes first wins and the other is refused. Once a stop is taken the job
// sends nothing more (its packets fail as canceled, and every loop of the job
// takes that as the stop); once programming has begun the job cannot be
// stopped, since a half-written instrument is worse than a finished upload.
// Lock-free, so a signal handler may ask for the stop.
#pragma once

#include <atomic>

namespace orvane {

class JobControl {
 public:
  // True when the stop is taken (or there is nothing left to stop); false
  // when programming has begun and the job goes on.
  bool Cancel() {
    int state = kOpen;
    return state_.compare_exchange_strong(state, kCanceled) || state != kProgramming;
  }
  // True when programming may begin; false when a stop was taken first.
  bool StartProgramming() {
    int state = kOpen;
    return state_.compare_exchange_strong(state, kProgramming) || state == kProgramming;
  }
  // The job has ended, however. A stopped job stays stopped (its window,
  // shown again, runs nothing) but no longer holds back the packets that
  // follow it (the instrument let go); a stop that comes after the end
  // holds back nothing either.
  void Finish() {
    int state = state_.load();
    while (state != kStopped && state != kEnded &&
           !state_.compare_exchange_weak(state, state == kCanceled ? kStopped : kEnded)) {
    }
  }
  // The same job run again (its window shown again): a stop may be taken anew.
  void Begin() {
    int state = kEnded;
    state_.compare_exchange_strong(state, kOpen);
  }
  // A stop was taken and the job has not ended yet: its packets are not sent.
  bool Canceled() const { return state_.load() == kCanceled; }
  bool Stopped() const {
    const int state = state_.load();
    return state == kCanceled || state == kStopped;
  }
  bool Programming() const { return state_.load() == kProgramming; }

 private:
  enum : int { kOpen, kCanceled, kStopped, kProgramming, kEnded };
  std::atomic<int> state_{kOpen};
  static_assert(std::atomic<int>::is_always_lock_free);
};

}  // namespace orvane
