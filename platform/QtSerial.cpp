#include "platform/QtSerial.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <algorithm>

#include "platform/PortMap.h"
#include "platform/SerialPorts.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace orvane {

namespace {

constexpr int kWriteTimeoutMs = 2000;

// Asks the driver to hand over received bytes at once instead of batching
// them; drivers without the setting (pseudo-terminals) are left as they are.
void RequestLowLatency(QSerialPort& port) {
#ifdef __linux__
  const int fd = static_cast<int>(port.handle());
  serial_struct serial{};
  if (fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
    serial.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &serial);
  }
#else
  Q_UNUSED(port);
#endif
}

// Why the port did not open; busy tells whether another program holds it.
QString OpenFailure(const QSerialPort& port, int number, const QString& device, bool& busy) {
  const QString which = QStringLiteral("Comm %1 (%2)").arg(number).arg(device);
  busy = false;
  switch (port.error()) {
    case QSerialPort::PermissionError: {
      const QString advice = PortPermissionAdvice(device);
      if (QFileInfo::exists(device) && !advice.isEmpty()) return which + QStringLiteral(": ") + advice;
      busy = true;
      const QString holders = PortHolders(device);
      if (!holders.isEmpty())
        return which + QStringLiteral(" is busy: in use by ") + holders +
               QStringLiteral(". Close that program and try again.");
      return which + QStringLiteral(" is busy: another program holds it. Close that program and try again.");
    }
    case QSerialPort::DeviceNotFoundError: return which + QStringLiteral(" does not exist.");
    default: return which + QStringLiteral(": ") + port.errorString();
  }
}

}  // namespace

QtSerial::QtSerial(const QString& dataFolder) : dataFolder_(dataFolder) {}

QtSerial::~QtSerial() { Close(); }

bool QtSerial::Open(int portNumber, QString& errorText) {
  Close();
  readFailed_ = busy_ = false;
  number_ = portNumber;
  PortMap map;
  map.Load(PortMap::FilePath(dataFolder_));
  const QString mapped = map.DevicePath(portNumber);
  // One name per device, whatever link led to it, so the lock is on the device.
  const QString canonical = QFileInfo(mapped).canonicalFilePath();
  device_ = canonical.isEmpty() ? mapped : canonical;
  port_ = std::make_unique<QSerialPort>();
  port_->setPortName(device_);
  if (!port_->open(QIODevice::ReadWrite)) {
    errorText = OpenFailure(*port_, portNumber, device_, busy_);
    port_.reset();
    return false;
  }
  Configure(settings_);
  RequestLowLatency(*port_);
  return true;
}

void QtSerial::Close() {
  if (port_ && port_->isOpen()) port_->close();
  port_.reset();
}

bool QtSerial::IsOpen() const { return port_ && port_->isOpen(); }

bool QtSerial::Configure(const LineSettings& settings) {
  settings_ = settings;
  if (!IsOpen()) return true;
  return port_->setBaudRate(settings.baud) && port_->setDataBits(QSerialPort::Data8) &&
         port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop) &&
         port_->setFlowControl(settings.handshaking == Handshaking::RtsCts ? QSerialPort::HardwareControl
                                                                           : QSerialPort::NoFlowControl);
}

bool QtSerial::Write(const QByteArray& bytes) {
  if (!IsOpen()) return false;
  if (port_->write(bytes) != bytes.size()) return false;
  // Without an event loop the bytes only leave while we wait for them.
  while (port_->bytesToWrite() > 0)
    if (!port_->waitForBytesWritten(kWriteTimeoutMs)) return false;
  return true;
}

QByteArray QtSerial::Read(int timeoutMs, qsizetype maxBytes) {
  readFailed_ = false;
  if (!IsOpen()) return {};
  if (port_->bytesAvailable() == 0) port_->waitForReadyRead(std::max(timeoutMs, 0));
  // A timed-out wait leaves an error behind that means nothing; any other
  // error (a vanished adapter, a hung-up terminal) is the driver failing.
  const QSerialPort::SerialPortError error = port_->error();
  if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
    readFailed_ = true;
    port_->clearError();
    return {};
  }
  port_->clearError();
  const QByteArray bytes = port_->read(maxBytes);
  readFailed_ = bytes.isEmpty() && port_->error() != QSerialPort::NoError;
  return bytes;
}

qsizetype QtSerial::BytesWaiting() { return IsOpen() ? port_->bytesAvailable() : 0; }

void RegisterUsbAdapters(const QString& dataFolder) {
  PortMap map;
  const QString path = PortMap::FilePath(dataFolder);
  if (!map.Load(path)) return;
  const QDir byId(QStringLiteral("/dev/serial/by-id"));
  bool changed = false;
  for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    bool known = false;
    for (const QString& entry : map.Entries()) known |= entry == link.absoluteFilePath();
    if (known) continue;
    for (int n = PortMap::kFirstPort; n <= PortMap::kLastPort; ++n) {
      // A number is free when it has no entry and no built-in port behind it.
      if (!map.Entry(n).isEmpty() || QFileInfo::exists(map.DevicePath(n))) continue;
      map.Set(n, link.absoluteFilePath());
      changed = true;
      break;
    }
  }
  if (changed) map.Save(path);
}

}  // namespace orvane
