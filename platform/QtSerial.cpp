#include "platform/QtSerial.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/PortMap.h"
#include "platform/SerialPorts.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace orvane {

namespace {

constexpr int kWriteTimeoutMs = 2000;
constexpr qsizetype kReadChunkBytes = 4096;
// How long before the earliest moment the expected bytes can all be in the
// thread wakes, in bytes on the line: room for the timer's lateness.
constexpr qsizetype kWakeEarlyBytes = 1;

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

// Why the port did not open; busy tells whether another program holds it,
// deniedGroup which group this user would have to join to open it.
QString OpenFailure(const QSerialPort& port, int number, const QString& device, bool& busy, QString& deniedGroup) {
  const QString which = QStringLiteral("Comm %1 (%2)").arg(number).arg(device);
  busy = false;
  deniedGroup.clear();
  switch (port.error()) {
    case QSerialPort::PermissionError: {
      const QString advice = PortPermissionAdvice(device);
      if (QFileInfo::exists(device) && !advice.isEmpty()) {
        deniedGroup = DeviceGroup(device);
        return which + QStringLiteral(": ") + advice;
      }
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
  deniedGroup_.clear();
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
    errorText = OpenFailure(*port_, portNumber, device_, busy_, deniedGroup_);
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
  byteUs_ = 10.0e6 / std::max(settings.baud, 1);  // a start bit, 8 data bits, a stop bit
  if (!IsOpen()) return true;
  return port_->setBaudRate(settings.baud) && port_->setDataBits(QSerialPort::Data8) &&
         port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop) &&
         port_->setFlowControl(settings.handshaking == Handshaking::RtsCts ? QSerialPort::HardwareControl
                                                                           : QSerialPort::NoFlowControl);
}

// Reads and writes go straight to the descriptor, as a plain poll() and
// read() or write() would: between the instrument's answer and the next
// request QSerialPort's buffered path added a poll and a notifier switched on
// and off for every packet, and a copy through its ring buffer for every
// byte the line brings. QSerialPort keeps opening, settings and locking.
bool QtSerial::Write(const QByteArray& bytes) {
  if (!IsOpen()) return false;
  const int fd = static_cast<int>(port_->handle());
  const int64_t startUs = clock_.MonotonicUs();
  for (qsizetype sent = 0; sent < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The driver's buffer is full: wait for room, as long as a write may take.
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, kWriteTimeoutMs) <= 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  // The bytes leave at the line's rate, behind any still going out.
  answerStartUs_ = std::max(startUs, answerStartUs_) + LineUs(bytes.size());
  answerBytes_ = 0;
  return true;
}

QByteArray QtSerial::Read(int timeoutMs, qsizetype expectBytes) {
  readFailed_ = false;
  if (!IsOpen()) return {};
  // What the port's notifier took in while the thread's event loop ran came
  // before anything still in the driver.
  if (port_->bytesAvailable() > 0) return CountedAnswer(port_->readAll());
  const int64_t deadlineUs = clock_.MonotonicUs() + int64_t{1000} * std::max(timeoutMs, 0);
  SleepThroughLineTime(expectBytes, deadlineUs);
  const int fd = static_cast<int>(port_->handle());
  const int leftMs = static_cast<int>((std::max<int64_t>(deadlineUs - clock_.MonotonicUs(), 0) + 999) / 1000);
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, leftMs) <= 0) return {};  // nothing came (or a signal)
  if ((ready.revents & POLLIN) == 0) {
    // A vanished adapter or a hung-up terminal: the driver failing.
    readFailed_ = (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return {};
  }
  QByteArray bytes(kReadChunkBytes, Qt::Uninitialized);
  const ssize_t n = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size()));
  if (n > 0) {
    bytes.resize(n);
    return CountedAnswer(bytes);
  }
  readFailed_ = n == 0 || (errno != EAGAIN && errno != EINTR);
  return {};
}

QByteArray QtSerial::CountedAnswer(const QByteArray& bytes) {
  answerBytes_ += bytes.size();
  return bytes;
}

// The expected bytes cannot all be in before the request has crossed the
// line and they have had their own time on it: the thread sleeps until just
// before then, as nothing it could do sooner would help, instead of being
// woken by each byte on the way. Only past more than the next byte, which
// wakes the thread once anyway: an answer's first bytes are waited for, so a
// far end that answers at once (a pseudo-terminal) is read at once.
void QtSerial::SleepThroughLineTime(qsizetype expectBytes, int64_t deadlineUs) {
  if (expectBytes <= 1 + kWakeEarlyBytes) return;
  const int64_t wakeUs =
      std::min(answerStartUs_ + LineUs(answerBytes_ + expectBytes - kWakeEarlyBytes), deadlineUs);
  const int64_t sleepUs = wakeUs - clock_.MonotonicUs();
  if (sleepUs >= LineUs(1)) clock_.SleepUs(sleepUs);
}

int64_t QtSerial::LineUs(qsizetype bytes) const { return static_cast<int64_t>(static_cast<double>(bytes) * byteUs_); }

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
