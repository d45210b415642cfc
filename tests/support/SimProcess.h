// Waiting for a simulator started as its own process (orvane-sim). A busy
// machine, or a sanitizer build, may take seconds to start it or to end it:
// each wait ends at the event itself, and its deadline only catches a
// simulator that hangs.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>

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

}  // namespace orvane::test
