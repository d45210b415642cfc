/*
 * Builds the serial port listing. ListSerialPorts walks the port map's numbers and keeps the
 * mapped ones plus unmapped ones the system reports; it then appends system ports that no number
 * reaches, with number 0. Describe fills in each entry: whether it exists, its by-id link, USB
 * adapter text, permission advice from access(), and the other processes holding it, found via
 * /proc. Paths are compared after canonicalisation, so a link and its target count as the same
 * port.
 */
#include "platform/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/PortMap.h"

namespace orvane {

namespace {

// canonicalFilePath is empty for a missing file. The path as given is then kept, so a port that
// does not exist still compares by its mapped name.
QString Canonical(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

// The links under /dev/serial/by-id name a USB adapter the same way whatever
// order it was plugged in.
QString ByIdName(const QString& canonical) {
  // Returns the first link that resolves to the device. The result is empty when no link matches
  // or the directory is absent.
  const QDir byId(QStringLiteral("/dev/serial/by-id"));
  for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
    if (link.canonicalFilePath() == canonical) return link.absoluteFilePath();
  return {};
}

QString AdapterText(const QSerialPortInfo& info) {
  if (!info.hasVendorIdentifier()) return {};
  // IDs are padded to four hex digits, so vendor 0x12 prints as "0012". Trimming the joined
  // manufacturer and description leaves no stray space when only one of them is set.
  QString text = QStringLiteral("USB %1:%2")
                     .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                     .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
  if (!info.manufacturer().isEmpty() || !info.description().isEmpty())
    text += QStringLiteral(" ") + (info.manufacturer() + QLatin1Char(' ') + info.description()).trimmed();
  if (!info.serialNumber().isEmpty()) text += QStringLiteral(", serial ") + info.serialNumber();
  return text;
}

}  // namespace

// Other processes are found by scanning every numeric /proc entry except this process. Each holder
// is listed once, however many descriptors it has on the device. Its name comes from comm and is
// left empty if that cannot be read.
QString PortHolders(const QString& canonical) {
  QStringList holders;
  const QString self = QString::number(::getpid());
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (pid == self || !pid.front().isDigit()) continue;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
      // symLinkTarget is compared with the argument as it stands, so callers pass the canonical
      // path.
      if (fd.symLinkTarget() != canonical) continue;
      QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
      const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
      holders << QStringLiteral("%1 (process %2)").arg(name, pid);
      break;
    }
  }
  return holders.join(QStringLiteral(", "));
}

namespace {

SerialPortEntry Describe(int number, const QString& devicePath, const QList<QSerialPortInfo>& system) {
  SerialPortEntry entry;
  entry.number = number;
  entry.devicePath = devicePath;
  const QString canonical = Canonical(devicePath);
  entry.exists = QFileInfo::exists(canonical);
  // A missing device keeps only its number and path. For an existing one, the last system entry
  // with the same canonical path supplies the adapter text, and mayOpen holds exactly when there
  // is no advice.
  if (!entry.exists) return entry;
  entry.byIdName = ByIdName(canonical);
  for (const QSerialPortInfo& info : system)
    if (Canonical(info.systemLocation()) == canonical) entry.adapter = AdapterText(info);
  entry.advice = PortPermissionAdvice(canonical);
  entry.mayOpen = entry.advice.isEmpty();
  entry.heldBy = PortHolders(canonical);
  return entry;
}

}  // namespace

QString PortPermissionAdvice(const QString& devicePath) {
  const QByteArray path = QFile::encodeName(devicePath);
  // access() checks read and write together. Success means no advice is needed.
  if (::access(path.constData(), R_OK | W_OK) == 0) return {};
  return JoinGroupAdvice(DeviceGroup(devicePath));
}

QString DeviceGroup(const QString& devicePath) {
  const QString group = QFileInfo(devicePath).group();
  // Falls back to "dialout" when the device's group cannot be read.
  return group.isEmpty() ? QStringLiteral("dialout") : group;
}

QString JoinGroupAdvice(const QString& group) {
  return QStringLiteral("permission denied. Add your user to the group \"") + group +
         QStringLiteral("\" with: sudo usermod -aG ") + group + QStringLiteral(" $USER   and log out and in again.");
}

std::vector<SerialPortEntry> ListSerialPorts(const PortMap& map) {
  const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
  std::vector<SerialPortEntry> ports;
  QStringList numbered;
  for (int number = PortMap::kFirstPort; number <= PortMap::kLastPort; ++number) {
    const QString path = map.DevicePath(number);
    const bool mapped = !map.Entry(number).isEmpty();
    // An unmapped number stands for a standard port: listed only when the
    // system knows such a port.
    bool known = mapped;
    // An unmapped number is kept only if some system port canonicalises to its path.
    for (const QSerialPortInfo& info : system) known = known || Canonical(info.systemLocation()) == Canonical(path);
    if (!known) continue;
    ports.push_back(Describe(number, path, system));
    ports.back().neverSearch = map.NeverSearch(number);
    // numbered collects canonical paths, so the loop below adds only system ports that have no
    // number.
    numbered << Canonical(path);
  }
  for (const QSerialPortInfo& info : system)
    if (!numbered.contains(Canonical(info.systemLocation())))
      ports.push_back(Describe(0, info.systemLocation(), system));
  return ports;
}

bool IsSerialDevice(const QString& devicePath) {
  const QByteArray path = QFile::encodeName(devicePath);
  struct stat info {};
  if (::stat(path.constData(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const int fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A character device that cannot be opened, for example for lack of permission, still counts as
  // serial. Only a device that opens and then fails tcgetattr is rejected. O_NONBLOCK keeps the
  // open from waiting on the line.
  if (fd < 0) return true;
  termios settings {};
  const bool terminal = ::tcgetattr(fd, &settings) == 0;
  ::close(fd);
  return terminal;
}

QString DescribeSerialPort(const SerialPortEntry& entry) {
  // For example, a usable port might read "Comm 3  /dev/ttyS2: usable".
  QString text = entry.number > 0 ? QStringLiteral("Comm %1").arg(entry.number) : QStringLiteral("(no number)");
  text += QStringLiteral("  ") + entry.devicePath;
  if (!entry.exists) return text + (entry.neverSearch ? QStringLiteral(": does not exist; never searched")
                                                       : QStringLiteral(": does not exist"));
  if (!entry.byIdName.isEmpty()) text += QStringLiteral(" = ") + entry.byIdName;
  if (!entry.adapter.isEmpty()) text += QStringLiteral("  [") + entry.adapter + QLatin1Char(']');
  text += entry.mayOpen ? QStringLiteral(": usable") : QStringLiteral(": ") + entry.advice;
  if (!entry.heldBy.isEmpty()) text += QStringLiteral("; in use by ") + entry.heldBy;
  if (entry.neverSearch) text += QStringLiteral("; never searched");
  return text;
}

// The by-id name is preferred because it stays the same when a USB adapter is replugged.
QString NamingPath(const SerialPortEntry& entry) { return entry.byIdName.isEmpty() ? entry.devicePath : entry.byIdName; }

}  // namespace orvane
