// Waiting for a simulator started as its own process (orvane-sim). A busy
// machine, or a sanitizer build, may take seconds to start it or to end it:
// each wait ends at the event itself, and its deadline only catches a
// simulator that hangs.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::test {

// Also the wait for a simulator that was killed or asked to end.
constexpr int kSimProcessDeadlineMs = 90000;

// Waits until the started simulator says it is listening, or has ended;
// returns what it printed (the "listening on" line names its terminal).
inline QByteArray WaitUntilListening(QProcess& sim) {
  QByteArray output;
  const QDeadlineTimer deadline(kSimProcessDeadlineMs);
  while (!output.contains("listening on") && sim.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    sim.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    output += sim.readAllStandardOutput();
  }
  return output + sim.readAllStandardOutput();
}

// The terminal named in a simulator's "listening on" line.
inline QString ListeningDevice(const QByteArray& output) {
  static const QByteArray kMarker = "listening on ";
  const qsizetype at = output.indexOf(kMarker);
  if (at < 0) return {};
  const QByteArray line = output.mid(at + kMarker.size()).split('\n').first();
  return QString::fromLocal8Bit(line.split(' ').first());
}

// Keeps a killed simulator's terminal number from being handed out again
// while it lives. The system gives a freed number to the next terminal
// opened, perhaps a simulator of a test running beside this one, and a
// program still retrying the dead port would open that one and talk to the
// wrong instrument. Take it before the program opens the port (which then
// shuts others out) and keep it until the program has let go. It never reads:
// the program still gets every byte.
class TerminalHold {
 public:
  explicit TerminalHold(const QString& device)
      : fd_(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~TerminalHold() {
    if (fd_ >= 0) ::close(fd_);
  }
  TerminalHold(const TerminalHold&) = delete;
  TerminalHold& operator=(const TerminalHold&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace orvane::test
