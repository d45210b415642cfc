#include "history/FallbackFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <unistd.h>

#include "platform/AtomicFile.h"

namespace orvane {

namespace {

// Appends and the hand-over to a replay hold the lock for a write each; no
// one waits longer than this for another.
constexpr int kLockMs = 2000;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Appends bytes and puts them on disk; a file ending in the middle of a line
// gets the line's end first, so that line cannot swallow the next.
bool AppendLines(const QString& path, const QByteArray& lines, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Append, kOwnerOnly)) {
    *error = file.errorString();
    return false;
  }
  QByteArray bytes = lines;
  char last = '\n';
  if (file.size() > 0 && (!file.seek(file.size() - 1) || !file.getChar(&last))) {
    *error = file.errorString();
    return false;
  }
  if (last != '\n') bytes.prepend('\n');
  if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

QString FallbackFile::ClaimedPath() const { return path_ + QStringLiteral(".replaying"); }
QString FallbackFile::UnreadablePath() const { return path_ + QStringLiteral(".unreadable"); }

bool FallbackFile::HasWaiting() const { return QFileInfo(path_).size() > 0 || QFileInfo::exists(ClaimedPath()); }

bool FallbackFile::Append(const QVector<ServiceRecord>& records, QString* error) const {
  QByteArray lines;
  for (const ServiceRecord& r : records) lines += QJsonDocument(RecordToJson(r)).toJson(QJsonDocument::Compact) + '\n';
  QLockFile lock(path_ + QStringLiteral(".lock"));
  if (!lock.tryLock(kLockMs)) {
    *error = QStringLiteral("the fallback file stayed locked");
    return false;
  }
  return AppendLines(path_, lines, error);
}

QString FallbackFile::Replay(const std::function<bool(const QVector<ServiceRecord>&)>& store) const {
  // The usual case, nothing waiting, costs two looks at the folder.
  if (!HasWaiting()) return {};
  QLockFile replaying(path_ + QStringLiteral(".replay.lock"));
  if (!replaying.tryLock(0)) return {};
  // What a replay that stopped half-way took is stored first.
  const QString claimed = ClaimedPath();
  if (!QFileInfo::exists(claimed)) {
    if (QFileInfo(path_).size() <= 0) return {};
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockMs) || !QFile::rename(path_, claimed)) return {};
  }
  QFile file(claimed);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QVector<ServiceRecord> records;
  QByteArray readable;
  QByteArray unreadable;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    ServiceRecord r;
    if (RecordFromJson(QJsonDocument::fromJson(line).object(), r)) {
      records.append(r);
      readable += line + '\n';
    } else {
      unreadable += line + '\n';
    }
  }
  file.close();
  QString notice;
  if (!unreadable.isEmpty()) {
    // Set aside before the file loses them, and never offered again.
    QString error;
    if (!AppendLines(UnreadablePath(), unreadable, &error) || !WriteFileAtomically(claimed, readable, &error))
      return QStringLiteral("Unreadable lines of ") + path_ + QStringLiteral(" could not be set aside: ") + error;
    notice = QString::number(unreadable.count('\n')) + QStringLiteral(" unreadable line(s) of the fallback file were set aside in ") +
             UnreadablePath() + QLatin1Char('.');
  }
  if (store(records)) QFile::remove(claimed);
  return notice;
}

}  // namespace orvane
