// The side file that keeps service records while no database takes them:
// one JSON object a line, appended to by every running copy and emptied into
// a database by one copy at a time. A replay takes the file away under its
// lock and stores it without the lock, so an append never waits on a
// database; what it took stays on disk until the database has it.
#pragma once

#include <QString>
#include <QVector>
#include <functional>

#include "history/ServiceRecord.h"

namespace orvane {

class FallbackFile {
 public:
  explicit FallbackFile(const QString& path) : path_(path) {}

  // Adds the records on lines of their own (a line torn by a crash before is
  // ended first), on disk when it returns.
  bool Append(const QVector<ServiceRecord>& records, QString* error) const;

  // Hands what waits to store; it leaves the disk only once store took it.
  // Lines that hold no record are moved to UnreadablePath(). Returns what
  // the user should know (empty when nothing was set aside). Does nothing
  // while another copy replays.
  QString Replay(const std::function<bool(const QVector<ServiceRecord>&)>& store) const;

  // Records wait: in the file, or taken by a replay that has not finished.
  bool HasWaiting() const;
  QString UnreadablePath() const;

 private:
  QString ClaimedPath() const;
  QString path_;
};

}  // namespace orvane
