#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

namespace {

QString SystemError() { return QString::fromLocal8Bit(strerror(errno)); }

}  // namespace

bool SyncFile(int handle, QString* error) {
  if (::fsync(handle) == 0) return true;
  if (error) *error = SystemError();
  return false;
}

// The rename that puts a file in place is itself on disk only when its
// folder is.
bool SyncFolderOf(const QString& path, QString* error) {
  const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = SystemError();
    return false;
  }
  const bool ok = SyncFile(fd, error);
  ::close(fd);
  return ok;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  // The contents reach the disk before the rename, checked: a full disk or a
  // failing device is reported here, not found out after a crash.
  const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
                       ::fsync(file.handle()) == 0;
  if (!written) {
    if (error) *error = file.error() != QFileDevice::NoError ? file.errorString() : SystemError();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return SyncFolderOf(path, error);
}

}  // namespace orvane
