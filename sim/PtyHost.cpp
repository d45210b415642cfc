#include "sim/PtyHost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace orvane::sim {

namespace {

// Longest sleep between looks at the terminal: while nobody has it open the
// hang-up state cannot be waited for, only polled.
constexpr int64_t kMaxWaitUs = 20000;

timespec ToTimespec(int64_t us) { return {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000}; }

}  // namespace

PtyHost::~PtyHost() {
  if (master_ >= 0) close(master_);
}

bool PtyHost::Open(QString& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128] = {};
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    return false;
  }
  path_ = QString::fromLocal8Bit(name);
  // Raw from the start: a terminal in its default mode would echo the
  // instrument's output back to it before the program sets the line up.
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (slave < 0 || tcgetattr(slave, &settings) != 0) {
    error = QStringLiteral("cannot set up %1: %2").arg(path_, QString::fromLocal8Bit(strerror(errno)));
    if (slave >= 0) close(slave);
    return false;
  }
  cfmakeraw(&settings);
  tcsetattr(slave, TCSANOW, &settings);
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PtyHost::DropStaleInput() {
  // Bytes the instrument sent before the program let go of the port would
  // otherwise wait in the terminal for its next opening; a real line loses
  // them.
  const int slave = open(path_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave < 0) return;
  tcflush(slave, TCIFLUSH);
  close(slave);
}

void PtyHost::Run(Simulator& sim, const volatile std::sig_atomic_t& stop, const sigset_t& stopSignals) {
  sigset_t original;
  pthread_sigmask(SIG_BLOCK, &stopSignals, &original);
  sigset_t waitMask = original;
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&stopSignals, signal) == 1) sigdelset(&waitMask, signal);

  // The loop wakes by the byte at line speed; the kernel's default slack of
  // 50 us on every timed wait would add to each turnaround.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  bool connected = false;
  char buffer[4096];
  int64_t answeredUs = -1;  // the last byte of an answer went out; nothing since
  while (!stop) {
    const QByteArray out = sim.Transmit(NowUs());
    // Nobody listening, or the program not reading: the bytes are lost.
    if (connected && !out.isEmpty()) (void)!write(master_, out.constData(), static_cast<size_t>(out.size()));

    const int64_t nextUs = sim.NextEventUs();
    if (!out.isEmpty()) answeredUs = nextUs == Simulator::kNever ? NowUs() : -1;
    const int64_t waitUs = std::clamp<int64_t>(nextUs == Simulator::kNever ? kMaxWaitUs : nextUs - NowUs(), 0, kMaxWaitUs);
    const timespec timeout = ToTimespec(waitUs);
    pollfd fd{master_, POLLIN, 0};
    // A terminal nobody holds open reports a hang-up at once, every time.
    ppoll(connected ? &fd : nullptr, connected ? 1 : 0, &timeout, &waitMask);

    fd.revents = 0;
    poll(&fd, 1, 0);
    const bool nowConnected = (fd.revents & POLLHUP) == 0;
    if (connected && !nowConnected) DropStaleInput();
    connected = nowConnected;
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      if (answeredUs >= 0 && turnaroundFd_ >= 0) {
        const QByteArray line = QByteArray::number(static_cast<qint64>(NowUs() - answeredUs)) + '\n';
        (void)!write(turnaroundFd_, line.constData(), static_cast<size_t>(line.size()));
      }
      answeredUs = -1;
      sim.Receive(QByteArray(buffer, static_cast<qsizetype>(n)), NowUs());
    }
  }
  pthread_sigmask(SIG_SETMASK, &original, nullptr);
}

}  // namespace orvane::sim
