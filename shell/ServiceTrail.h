// What one instrument action has done so far: the devices it reached, the
// package it wrote, the files it made, the last message it showed. The
// flows note these where they already know them; when the action ends the
// service history turns the trail into one record per device.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace orvane {

// Refused: the instrument's firmware does the work itself, and the action
// would not do it for it.
enum class TrailOutcome { None, Failed, Canceled, Refused };

// One device the action connected to.
struct TrailDevice {
  int productType = 0;
  int serial = 0;
  int hostSerial = -1;  // a bus device: the serial number of the instrument it hangs behind
  QString versionBefore;  // at the first connection
  QString versionAfter;   // at a later one, when the action changed it
  int connections = 0;
  QString package;
  QString packageSha256;
  QStringList files;
  TrailOutcome outcome = TrailOutcome::None;
};

// The finished trail of one action.
struct TrailSummary {
  QString action;
  bool succeeded = false;
  TrailOutcome outcome = TrailOutcome::None;  // of the action as a whole
  QVector<TrailDevice> devices;               // none when no connection succeeded
  int chosenProductType = 0;                  // the product chosen for the action
  QString lastMessage;
};

class ServiceTrail {
 public:
  // The start of an action; every note before the next Begin belongs to it.
  void Begin(const QString& action, int chosenProductType);
  bool Active() const { return active_; }
  // Nothing when the action never tried to reach an instrument: such an
  // action leaves no record.
  bool End(bool succeeded, TrailSummary& summary);
  // The last action that ended, for a caller that reports what it found.
  const TrailSummary& Last() const { return last_; }

  // The action only showed what it would change: its record says so.
  void DryRun() { action_ += QStringLiteral(" (dry run)"); }
  // It finished an upload that an earlier action began.
  void Resumed() { action_ += QStringLiteral(" (resumed upload)"); }
  void Connecting() { connectAttempted_ = true; }
  void Connected(int productType, int serial, int hostSerial, const QString& version);
  // The user gave up (a cancelled question or job), the action failed, or it
  // was refused.
  void Ended(TrailOutcome outcome);
  // The package an upload job read, hashed from the bytes it used.
  void Package(const QString& path, const QByteArray& content);
  void File(const QString& path);
  void Message(const QString& text);

 private:
  TrailDevice* Current() { return current_ >= 0 ? &devices_[current_] : nullptr; }

  bool active_ = false;
  bool connectAttempted_ = false;
  QString action_;
  int chosenProductType_ = 0;
  TrailOutcome outcome_ = TrailOutcome::None;
  QVector<TrailDevice> devices_;
  int current_ = -1;
  QString lastMessage_;
  TrailSummary last_;
};

}  // namespace orvane
