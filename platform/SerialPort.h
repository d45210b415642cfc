// The serial line to an instrument. Used only from the link thread: every call
// blocks at most until its deadline, so the code above reads like the protocol.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace orvane {

enum class Handshaking { None, RtsCts };

struct LineSettings {
  int32_t baud = 115200;
  Handshaking handshaking = Handshaking::None;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens port number 1..99; on failure errorText says why and what to do.
  virtual bool Open(int portNumber, QString& errorText) = 0;
  // After an Open refused because this user may not open the device: the
  // group whose members may (see JoinGroupAdvice); empty otherwise.
  virtual QString DeniedGroup() const { return {}; }
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual int PortNumber() const = 0;

  virtual bool Configure(const LineSettings& settings) = 0;
  virtual LineSettings Settings() const = 0;

  // Queues bytes for sending; false when the port is closed or failed.
  virtual bool Write(const QByteArray& bytes) = 0;

  // Returns what arrives until at least one byte is there or timeoutMs has
  // passed (0 = only what is already waiting). expectBytes is how many bytes
  // the far end is expected to send still: a port may sleep through their
  // time on the line before it looks, instead of waking for each byte.
  virtual QByteArray Read(int timeoutMs, qsizetype expectBytes = 1) = 0;
  // True when the last Read failed in the driver (the device went away)
  // rather than just finding nothing.
  virtual bool ReadFailed() const = 0;
};

}  // namespace orvane
