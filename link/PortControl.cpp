#include "link/PortControl.h"

#include <algorithm>

#include "link/Receiver.h"
#include "platform/SerialPorts.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kRetryPauseMs = 2000;

// Search mode: a CR LF inside one chunk means an instrument is talking.
void ServeSearch(Program& program, const QByteArray& bytes) {
  for (qsizetype i = 1; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && bytes[i - 1] == '\r') {
      // Which unit answers only a connection tells.
      if (!program.link.instrumentFound) program.ui.MarkVersionTextLastDetected();
      program.link.instrumentFound = true;
      program.ui.SetCommStatus(QStringLiteral("Found instrument on comm ") +
                               QString::number(program.settings.commPortNumber));
      return;
    }
  }
}

void HandOn(Program& program, const QByteArray& bytes) {
  LinkState& link = program.link;
  if (link.linkConnected || link.loaderMode) {
    // The chunk that ends an answer often carries the last bytes of its
    // packet too: the lines about them are held with the rest, and once the
    // answer is complete and the instrument waits for the next request, the
    // lines until then go out with that request (see FlushOutput). While
    // more of the answer is to come the line is busy anyway.
    const bool answerAwaited = link.awaitingAck;
    if (answerAwaited) program.log.Hold();
    for (char b : bytes) ReceiveByte(program, static_cast<uint8_t>(b));
    if (answerAwaited && link.awaitingAck) program.log.Release();
  } else {
    ServeSearch(program, bytes);
  }
}

bool WithRetries(Program& program, int retries, const char* what, bool (*step)(Program&)) {
  for (int attempt = 1; attempt <= retries + 1; ++attempt) {
    if (attempt > 1) WaitMs(program, kRetryPauseMs);
    if (step(program)) return true;
    program.Log(QStringLiteral("Error #%1/%2").arg(attempt).arg(retries + 1) + QLatin1String(what) +
                QString::number(program.settings.commPortNumber) + QStringLiteral(". (PortIndex=0)"));
  }
  return false;
}

bool ReopenCurrent(Program& program) { return OpenPort(program, program.settings.commPortNumber); }

}  // namespace

bool OpenPort(Program& program, int portNumber) {
  SerialPort* port = program.port;
  if (!port) return false;
  program.settings.commPortNumber = portNumber;
  if (port->IsOpen() && port->PortNumber() == portNumber) return true;
  if (port->IsOpen()) port->Close();
  QString why;
  if (!port->Open(portNumber, why)) {
    program.link.lastOpenError = why;
    return false;
  }
  port->Configure(program.lineSettings);
  return true;
}

bool ClosePort(Program& program) {
  program.log.Release();
  if (program.port && program.port->IsOpen()) program.port->Close();
  return true;
}

bool OpenPortWithRetries(Program& program, int retries) {
  return WithRetries(program, retries, " trying to open comm ", ReopenCurrent);
}

bool ClosePortWithRetries(Program& program, int retries) {
  return WithRetries(program, retries, " trying to close comm ", ClosePort);
}

void ChangeBaudRate(Program& program, int baud) {
  const bool wasOpen = program.port && program.port->IsOpen();
  ClosePort(program);
  program.lineSettings.baud = baud;
  if (wasOpen) OpenPort(program, program.settings.commPortNumber);
}

void RawByteOutput(Program& program, uint8_t byte) {
  if (!program.port || !program.port->IsOpen()) {
    program.Log(QStringLiteral("RawByteOutput Error: Comm port closed!"));
    return;
  }
  program.link.output.append(static_cast<char>(byte));
}

void FlushOutput(Program& program) {
  QByteArray& output = program.link.output;
  if (program.port && program.port->IsOpen() && !output.isEmpty()) program.port->Write(output);
  output.clear();
  // The request is on the line: the lines held since the answer are written
  // while the instrument reads it.
  program.log.Release();
}

void SendControlCode(Program& program, uint8_t code) {
  RawByteOutput(program, kEsc);
  RawByteOutput(program, code);
  FlushOutput(program);
}

bool ServeReceivedBytes(Program& program, int timeoutMs, qsizetype expectBytes) {
  program.log.Release();  // nothing held waits with the link
  if (!program.port || !program.port->IsOpen()) {
    if (timeoutMs > 0) program.clock.SleepMs(timeoutMs);
    return false;
  }
  const QByteArray bytes = program.port->Read(timeoutMs, expectBytes);
  if (bytes.isEmpty() && program.port->ReadFailed()) {
    program.ui.SetCommStatus(QStringLiteral("Driver error. Unable to use comm ") +
                             QString::number(program.settings.commPortNumber));
    // A failed driver answers at once; the wait still lasts as long as asked.
    if (timeoutMs > 0) program.clock.SleepMs(timeoutMs);
    return false;
  }
  if (bytes.isEmpty()) return false;
  HandOn(program, bytes);
  return true;
}

void WaitMs(Program& program, int ms) {
  const int64_t deadline = program.clock.MonotonicMs() + ms;
  for (int64_t left = ms; left > 0; left = deadline - program.clock.MonotonicMs())
    ServeReceivedBytes(program, static_cast<int>(left));
}

void DeniedPorts::Note(const Program& program, int number) {
  const QString group = program.port ? program.port->DeniedGroup() : QString();
  if (!group.isEmpty() && !byGroup_[group].contains(number)) byGroup_[group] << number;
}

QString DeniedPorts::GroupsText() const {
  const QStringList groups = byGroup_.keys();
  return (groups.size() == 1 ? QStringLiteral("the group \"") : QStringLiteral("the groups \"")) +
         groups.join(QStringLiteral("\", \"")) + QLatin1Char('"');
}

QString DeniedPorts::Advice() const {
  QStringList lines;
  for (auto it = byGroup_.cbegin(); it != byGroup_.cend(); ++it) {
    QList<int> sorted = it.value();
    std::sort(sorted.begin(), sorted.end());
    QStringList numbers;
    for (const int n : sorted) numbers << QString::number(n);
    lines << QStringLiteral("Comm ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(": ") +
                 JoinGroupAdvice(it.key());
  }
  return lines.join(kNewLine);
}

void DiscardInput(Program& program) {
  if (!program.port || !program.port->IsOpen()) return;
  while (!program.port->Read(0).isEmpty()) {
  }
}

}  // namespace orvane
