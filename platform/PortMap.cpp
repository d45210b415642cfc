/*
 * Reads, changes and writes the port map file. Load clears both sets and rebuilds them line by
 * line, passing over what it cannot use; Save writes the entries in number order with CRLF endings
 * and then one sorted NeverSearch line, through WriteFileAtomically. Edit combines the two under a
 * lock file so concurrent editors take turns.
 */
#include "platform/PortMap.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <algorithm>

#include "platform/AtomicFile.h"

namespace orvane {

namespace {

// A line break in a path would split it over two lines on Save and read back as something else.
bool ValidEntry(int number, const QString& path) {
  return number >= PortMap::kFirstPort && number <= PortMap::kLastPort && QDir::isAbsolutePath(path) &&
         !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

const QString kNeverSearchKey = QStringLiteral("NeverSearch");

}  // namespace

QString PortMap::FilePath(const QString& dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("CommPorts.ini")); }

bool PortMap::Load(const QString& path, QString* error) {
  entries_.clear();
  neverSearch_.clear();
  QFile file(path);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // Trimming each line also removes the '\r' that Save puts before every '\n'.
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (const QByteArray& raw : lines) {
    const QString line = QString::fromUtf8(raw).trimmed();
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Skips lines with no '=' and lines whose key part is empty.
    if (equals <= 0) continue;
    if (line.left(equals).trimmed().compare(kNeverSearchKey, Qt::CaseInsensitive) == 0) {
      // Items that are not numbers become 0, which SetNeverSearch refuses as out of range.
      for (const QString& item : line.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        SetNeverSearch(item.trimmed().toInt(), true);
      continue;
    }
    bool ok = false;
    const int number = line.left(equals).trimmed().toInt(&ok);
    const QString devicePath = line.mid(equals + 1).trimmed();
    // A number seen twice keeps its last line, since insert replaces.
    if (ok && ValidEntry(number, devicePath)) entries_.insert(number, devicePath);
  }
  return true;
}

bool PortMap::Save(const QString& path, QString* error) const {
  QByteArray text;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
    text += QByteArray::number(it.key()) + '=' + it.value().toUtf8() + "\r\n";
  if (!neverSearch_.isEmpty()) {
    // Sorted so the line does not depend on the set's order: {12, 3} is written as
    // "NeverSearch=3,12".
    QList<int> numbers = neverSearch_.values();
    std::sort(numbers.begin(), numbers.end());
    QByteArrayList items;
    for (const int n : numbers) items << QByteArray::number(n);
    text += kNeverSearchKey.toLatin1() + '=' + items.join(',') + "\r\n";
  }
  return WriteFileAtomically(path, text, error);
}

bool PortMap::Edit(const QString& dataFolder, const std::function<void(PortMap&)>& edit, QString& error) {
  if (!QDir().mkpath(dataFolder)) {
    error = QStringLiteral("cannot create %1").arg(dataFolder);
    return false;
  }
  const QString path = FilePath(dataFolder);
  QLockFile lock(path + QStringLiteral(".lock"));
  // Waits up to 5 seconds for another editor to let go.
  if (!lock.tryLock(5000)) {
    error = QStringLiteral("%1 is locked by another program").arg(path);
    return false;
  }
  PortMap map;
  // A file that exists but cannot be read is left as it is instead of being overwritten with an
  // empty map.
  if (!map.Load(path, &error)) return false;
  edit(map);
  return map.Save(path, &error);
}

bool PortMap::Set(int number, const QString& devicePath) {
  if (!ValidEntry(number, devicePath)) return false;
  entries_.insert(number, devicePath);
  return true;
}

void PortMap::Remove(int number) { entries_.remove(number); }

bool PortMap::SetNeverSearch(int number, bool never) {
  if (number < kFirstPort || number > kLastPort) return false;
  if (never)
    neverSearch_.insert(number);
  else
    neverSearch_.remove(number);
  return true;
}

QString PortMap::Entry(int number) const { return entries_.value(number); }

QString PortMap::DevicePath(int number) const {
  const QString entry = Entry(number);
  // Numbers start at 1 and ttyS at 0: number 1 with no entry opens /dev/ttyS0.
  return entry.isEmpty() ? QStringLiteral("/dev/ttyS") + QString::number(number - 1) : entry;
}

}  // namespace orvane
