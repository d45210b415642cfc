/*
 * Answers the program's questions about the machine: battery time left, decimal separator,
 * executable name, folder and version, and whether the screen saver and sleep may run. Battery
 * time comes from UPower over the system bus, and only when that bus or UPower's State cannot be
 * read does it fall back to the sysfs power-supply folders. SetScreenSaverAndSleep keeps the
 * screen saver cookie and the logind inhibitor descriptor between calls, so a call with allowed
 * false takes each only when it is not already held, and a call with allowed true lets both go.
 * Failures come back as readable notes for the caller to log, not as a failure result.
 */
#include "platform/LinuxSystem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace orvane {

namespace {

// Every call below blocks the calling thread for up to this long, so an unresponsive service
// delays the caller by at most this much per call.
constexpr int kDbusTimeoutMs = 500;
constexpr uint kUpowerStateDischarging = 2;

// Goes through the standard Properties.Get method; an error reply, a timeout or an empty reply
// gives an invalid QVariant, which callers test with isValid or let convert to 0.
QVariant DbusProperty(const QDBusConnection& bus, const QString& service, const QString& path,
                      const QString& interface, const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path,
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kDbusTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

// nullopt means UPower could not be asked and sysfs should be tried; -1 means UPower answered but
// gave no usable time to empty.
std::optional<int> UpowerBatterySeconds() {
  const QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return std::nullopt;
  const QString service = QStringLiteral("org.freedesktop.UPower");
  const QString path = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
  const QString iface = QStringLiteral("org.freedesktop.UPower.Device");
  const QVariant state = DbusProperty(bus, service, path, iface, QStringLiteral("State"));
  if (!state.isValid()) return std::nullopt;
  // Charging, full or any other state: UPower answered, so sysfs is not consulted.
  if (state.toUInt() != kUpowerStateDischarging) return -1;
  const qint64 seconds = DbusProperty(bus, service, path, iface, QStringLiteral("TimeToEmpty")).toLongLong();
  return seconds > 0 ? static_cast<int>(seconds) : -1;
}

QString ReadTrimmed(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll()).trimmed();
}

}  // namespace

// Only the first folder whose type is Battery decides: a status other than Discharging returns -1
// without looking at later batteries. Example: energy_now 30000000 over power_now 10000000 gives 3
// hours, 10800 seconds.
int BatterySecondsFromSysfs(const QString& powerSupplyFolder) {
  const QDir dir(powerSupplyFolder);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString base = dir.filePath(name) + QLatin1Char('/');
    if (ReadTrimmed(base + QStringLiteral("type")) != QLatin1String("Battery")) continue;
    if (ReadTrimmed(base + QStringLiteral("status")) != QLatin1String("Discharging")) return -1;
    // Energy in uWh over power in uW, or charge in uAh over current in uA.
    double now = ReadTrimmed(base + QStringLiteral("energy_now")).toDouble();
    double rate = ReadTrimmed(base + QStringLiteral("power_now")).toDouble();
    // An unreadable or missing file reads as 0, so a battery reporting only charge and current
    // falls through to that pair.
    if (now <= 0 || rate <= 0) {
      now = ReadTrimmed(base + QStringLiteral("charge_now")).toDouble();
      rate = ReadTrimmed(base + QStringLiteral("current_now")).toDouble();
    }
    if (now <= 0 || rate <= 0) return -1;
    return static_cast<int>(now / rate * 3600.0);
  }
  return -1;
}

int LinuxSystem::BatterySeconds() {
  if (const auto seconds = UpowerBatterySeconds()) return *seconds;
  return BatterySecondsFromSysfs(QStringLiteral("/sys/class/power_supply"));
}

// Formats 1.2 with one decimal in the system locale and takes the character between the digits,
// for example ',' from "1,2".
QChar LinuxSystem::DecimalSeparator() {
  return QLocale::system().toString(1.2, 'f', 1).at(1);
}

QString LinuxSystem::ExecutableName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString LinuxSystem::ExecutableFolder() { return QCoreApplication::applicationDirPath(); }

ExecutableVersion LinuxSystem::Version() {
  return {ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_PATCH};
}

QStringList LinuxSystem::SetScreenSaverAndSleep(bool allowed) {
  QStringList notes;
  const QString app = QStringLiteral("Orvane Support");
  const QString reason = QStringLiteral("Communicating with an instrument");
  const QDBusConnection session = QDBusConnection::sessionBus();
  const QString ssService = QStringLiteral("org.freedesktop.ScreenSaver");
  const QString ssPath = QStringLiteral("/org/freedesktop/ScreenSaver");
  // Holding off: each guard is asked for only when it is not held yet, so repeated calls with
  // allowed false take nothing twice.
  if (!allowed) {
    if (!session.isConnected()) {
      notes << QStringLiteral("Screen saver: no session bus, screen saver left as it is");
    } else if (!screenSaverCookie_) {
      QDBusMessage call = QDBusMessage::createMethodCall(ssService, ssPath, ssService, QStringLiteral("Inhibit"));
      call << app << reason;
      const QDBusMessage reply = session.call(call, QDBus::Block, kDbusTimeoutMs);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        screenSaverCookie_ = reply.arguments().first().toUInt();
      else
        notes << QStringLiteral("Screen saver: inhibit refused (") + reply.errorMessage() + QLatin1Char(')');
    }
    const QDBusConnection systemBus = QDBusConnection::systemBus();
    if (!systemBus.isConnected()) {
      notes << QStringLiteral("Sleep guard: no system bus, suspend not held off");
    } else if (!sleepInhibitor_.isValid()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
      // Holds off both sleep and idle in block mode, for as long as the returned descriptor stays
      // open.
      call << QStringLiteral("sleep:idle") << app << reason << QStringLiteral("block");
      const QDBusMessage reply = systemBus.call(call, QDBus::Block, kDbusTimeoutMs);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        sleepInhibitor_ = reply.arguments().first().value<QDBusUnixFileDescriptor>();
      else
        notes << QStringLiteral("Sleep guard: inhibit refused (") + reply.errorMessage() + QLatin1Char(')');
    }
    return notes;
  }
  // UnInhibit goes out only when a cookie is held and the session bus is up; the cookie is dropped
  // either way so a later call asks anew.
  if (screenSaverCookie_ && session.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall(ssService, ssPath, ssService, QStringLiteral("UnInhibit"));
    call << *screenSaverCookie_;
    session.call(call, QDBus::Block, kDbusTimeoutMs);
  }
  screenSaverCookie_.reset();
  // Dropping the descriptor ends logind's inhibitor.
  sleepInhibitor_ = QDBusUnixFileDescriptor();
  return notes;
}

}  // namespace orvane
