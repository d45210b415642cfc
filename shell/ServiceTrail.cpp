/*
 * Records one action's trail. Begin resets everything except the last summary and marks the trail
 * active; every note method does nothing until then. End packs the notes into a TrailSummary,
 * resets again and keeps that summary as Last. Connected picks the current device, and later
 * outcome, package and file notes go to it. Before any connection, an outcome lands on the action
 * as a whole, and package and file notes are dropped.
 */
#include "shell/ServiceTrail.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace orvane {

void ServiceTrail::Begin(const QString& action, int chosenProductType) {
  // Assigning a fresh object would also wipe the previous action's summary, so it is saved around
  // the reset.
  const TrailSummary last = last_;
  *this = ServiceTrail();
  last_ = last;
  active_ = true;
  action_ = action;
  chosenProductType_ = chosenProductType;
}

bool ServiceTrail::End(bool succeeded, TrailSummary& summary) {
  // Without a Connecting call the result is false, yet the summary is still filled in and kept as
  // Last.
  const bool record = active_ && connectAttempted_;
  summary = {action_, succeeded, outcome_, devices_, chosenProductType_, lastMessage_};
  *this = ServiceTrail();
  last_ = summary;
  return record;
}

void ServiceTrail::Connected(int productType, int serial, int hostSerial, const QString& version) {
  if (!active_) return;
  for (int i = 0; i < devices_.size(); ++i) {
    TrailDevice& device = devices_[i];
    if (device.productType != productType || device.serial != serial) continue;
    current_ = i;
    // On the second or a later connection, e.g. first at "2.1" and then at "2.2", versionAfter
    // becomes "2.2"; the same version leaves it unchanged.
    if (++device.connections > 1 && version != device.versionBefore) device.versionAfter = version;
    return;
  }
  TrailDevice device;
  device.productType = productType;
  device.serial = serial;
  device.hostSerial = hostSerial;
  device.versionBefore = version;
  device.connections = 1;
  devices_.append(device);
  current_ = devices_.size() - 1;
}

void ServiceTrail::Ended(TrailOutcome outcome) {
  if (!active_) return;
  // A cancellation stays one even when the clean-up after it fails.
  TrailOutcome& target = Current() ? Current()->outcome : outcome_;
  // Only the first outcome sticks, both per device and for the action, so a later failure cannot
  // overwrite a Canceled.
  if (target == TrailOutcome::None) target = outcome;
  if (outcome_ == TrailOutcome::None) outcome_ = outcome;
}

void ServiceTrail::Package(const QString& path, const QByteArray& content) {
  if (!active_ || !Current()) return;
  Current()->package = QFileInfo(path).absoluteFilePath();
  Current()->packageSha256 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

void ServiceTrail::File(const QString& path) {
  if (!active_) return;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // Every file an action writes comes from a device it reached.
  if (TrailDevice* device = Current()) {
    // The same absolute path noted twice is listed once.
    if (!device->files.contains(absolute)) device->files.append(absolute);
  }
}

void ServiceTrail::Message(const QString& text) {
  if (active_) lastMessage_ = text;
}

}  // namespace orvane
