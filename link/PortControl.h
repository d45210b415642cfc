// The serial port as the link uses it: opening and closing with retries,
// buffered output sent one packet at a time, and the wait that keeps serving
// received bytes to whoever listens (the port search or the packet receiver).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>

namespace orvane {

class Program;

constexpr int kPortIndex = 0;
constexpr int kMaxPortNumber = 99;

bool OpenPort(Program& program, int portNumber);
bool ClosePort(Program& program);
bool OpenPortWithRetries(Program& program, int retries);
bool ClosePortWithRetries(Program& program, int retries);

void RawByteOutput(Program& program, uint8_t byte);
void FlushOutput(Program& program);
void SendControlCode(Program& program, uint8_t code);

// Waits ms milliseconds while handing every received byte on (a deadline
// read, no polling).
void WaitMs(Program& program, int ms);
// Reads what is waiting (up to timeoutMs for the first byte; expectBytes is
// how many the instrument is expected to send still) and hands it on; false
// when nothing came.
bool ServeReceivedBytes(Program& program, int timeoutMs, qsizetype expectBytes = 1);
// Throws away whatever is waiting in the port's input.
void DiscardInput(Program& program);

// The power user's baud rate choice: the port is closed, set to the rate
// (no parity, 8 data bits, 1 stop bit) and opened again if it was open.
void ChangeBaudRate(Program& program, int baud);

// The next port number after n: 1 follows 99.
inline int NextPortNumber(int n) { return n % kMaxPortNumber + 1; }

// The ports a search could not open because this user may not, by the group
// whose members may: when the search finds nothing, that is what to say.
class DeniedPorts {
 public:
  // After OpenPort of that number failed.
  void Note(const Program& program, int number);
  bool Empty() const { return byGroup_.isEmpty(); }
  // "the group \"dialout\"" (or the groups), for a short line.
  QString GroupsText() const;
  // One line per group, as "orvane-cli ports" says it: "Comm 1, 4:
  // permission denied. Add your user to the group ...".
  QString Advice() const;

 private:
  QMap<QString, QList<int>> byGroup_;
};

}  // namespace orvane
