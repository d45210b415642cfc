// The real serial port: a QSerialPort on the device the port map names for a
// port number, which opens, sets up and locks it; reads and writes go to its
// descriptor directly. Create, use and destroy it on the link thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/Clock.h"
#include "platform/SerialPort.h"

class QSerialPort;

namespace orvane {

class QtSerial final : public SerialPort {
 public:
  // The port map lives in dataFolder; it is read anew at every Open, so a
  // simulator or adapter that appears later is found.
  explicit QtSerial(const QString& dataFolder);
  ~QtSerial() override;

  bool Open(int portNumber, QString& errorText) override;
  QString DeniedGroup() const override { return deniedGroup_; }
  void Close() override;
  bool IsOpen() const override;
  int PortNumber() const override { return number_; }
  bool Configure(const LineSettings& settings) override;
  LineSettings Settings() const override { return settings_; }
  bool Write(const QByteArray& bytes) override;
  QByteArray Read(int timeoutMs, qsizetype expectBytes = 1) override;
  bool ReadFailed() const override { return readFailed_; }

  // The device path behind the open port.
  QString DevicePath() const { return device_; }
  // The last Open failed because another program holds the port.
  bool Busy() const { return busy_; }

 private:
  void SleepThroughLineTime(qsizetype expectBytes, int64_t deadlineUs);
  // Hands on bytes read, counted into the answer now on the line (how long
  // the rest of it can still take).
  QByteArray CountedAnswer(const QByteArray& bytes);
  int64_t LineUs(qsizetype bytes) const;

  QString dataFolder_;
  std::unique_ptr<QSerialPort> port_;
  int number_ = 0;
  QString device_;
  LineSettings settings_;
  bool readFailed_ = false;
  bool busy_ = false;
  QString deniedGroup_;
  SteadyClock clock_;
  double byteUs_ = 0;  // one byte's time on the line
  int64_t answerStartUs_ = 0;  // when the last request is all on the line
  qsizetype answerBytes_ = 0;  // bytes read since then
};

// Gives every USB serial adapter present a number of its own (the next free
// one), stored under its /dev/serial/by-id name so it keeps it when replugged.
void RegisterUsbAdapters(const QString& dataFolder);

}  // namespace orvane
