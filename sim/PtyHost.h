// Serves a simulator on a pseudo-terminal: the program opens the terminal's
// other end as its serial port, exactly as it would open a real one.
#pragma once

#include <QString>
#include <csignal>

#include "platform/Clock.h"
#include "sim/Simulator.h"

namespace orvane::sim {

class PtyHost {
 public:
  PtyHost() = default;
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;
  ~PtyHost();

  bool Open(QString& error);
  // The device path the program opens, e.g. /dev/pts/4.
  QString DevicePath() const { return path_; }

  // Moves bytes between the terminal and sim until stop is set (by a signal
  // handler for one of stopSignals, which stay blocked outside the wait).
  void Run(Simulator& sim, const volatile std::sig_atomic_t& stop, const sigset_t& stopSignals);

  // Appends to fd, one line each, the microseconds from the write that put
  // the last byte of an answer on the line to the read that brought the
  // first byte of the next request: the program's turnaround as the
  // instrument sees it (the link bench reads them).
  void RecordTurnarounds(int fd) { turnaroundFd_ = fd; }

 private:
  void DropStaleInput();
  int64_t NowUs() { return clock_.MonotonicUs(); }

  SteadyClock clock_;

  int master_ = -1;
  int turnaroundFd_ = -1;
  QString path_;
};

}  // namespace orvane::sim
