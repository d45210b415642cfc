#include "shell/DebugLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "shell/FileRoutines.h"

namespace orvane {

namespace {

constexpr int kCannotOpen = -1;
constexpr int kInUse = -2;

// Opens (creating) a file and takes its exclusive lock without waiting. The
// lock belongs to this descriptor, so it conflicts even within one process.
// kCannotOpen when the file cannot be written at all, kInUse when another
// holds its lock.
int OpenLocked(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // Every packet and serial number: the user's alone.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return kCannotOpen;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return kInUse;
  }
  return fd;
}

void WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n <= 0) return;  // a lost line is not reported
    data += n;
    left -= n;
  }
}

}  // namespace

QString FormatTimeStamp(const QDateTime& when) {
  return when.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz"));
}

QString TimeStamp() {
  // The zone's offset is looked up once a minute: local time from QDateTime
  // reads the zone file on every call, which cost each line of the debug log
  // (four of them between an answer and the next request) some ten
  // microseconds. Zones change their offset on whole minutes only, so the
  // stamp is the same as the local time's.
  thread_local int64_t offsetMinute = -1;
  thread_local long offsetSeconds = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec / 60 != offsetMinute) {
    tzset();  // follows a zone changed meanwhile, as QDateTime does
    tm local{};
    localtime_r(&now.tv_sec, &local);
    offsetSeconds = local.tm_gmtoff;
    offsetMinute = now.tv_sec / 60;
  }
  const time_t shifted = now.tv_sec + offsetSeconds;
  tm fields{};
  gmtime_r(&shifted, &fields);
  char text[96];  // room for any int in each field, as the compiler counts
  std::snprintf(text, sizeof text, "%04d_%02d_%02d_%02d_%02d_%02d_%03d", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
  return QString::fromLatin1(text);
}

DebugLog::~DebugLog() { Close(); }

QString DebugLog::SlotPath(int slot) const {
  return folder_ + QStringLiteral("debug") + QString::number(slot) + QStringLiteral(".log");
}

bool DebugLog::FindInstanceSlot() {
  QMutexLocker lock(&mutex_);
  int unwritable = 0;  // the first slot whose file could not be opened at all
  for (int pass = 0; pass < 2; ++pass) {
    for (int slot = 1; slot <= kLogSlotCount; ++slot) {
      if (pass == 0 && QFile::exists(SlotPath(slot))) continue;
      const int fd = OpenLocked(SlotPath(slot));
      if (fd == kCannotOpen && !unwritable) unwritable = slot;
      if (fd < 0) continue;
      slot_ = slot;
      fd_ = fd;
      return true;
    }
  }
  // A slot that no other copy holds but that cannot be written: this copy
  // runs on it without a log.
  slot_ = unwritable;
  return unwritable != 0;
}

void DebugLog::FreeNextLogSlot() {
  QMutexLocker lock(&mutex_);
  if (slot_ < 1) return;
  for (int i = 1; i <= kLogSlotCount; ++i) {
    const int slot = (slot_ - 1 + i) % kLogSlotCount + 1;
    if (slot == slot_) return;  // only our own file is left: nothing to free
    const int fd = OpenLocked(SlotPath(slot));
    if (fd < 0) continue;
    QFile::remove(SlotPath(slot));
    ::close(fd);
    return;
  }
}

void DebugLog::Open() {
  QMutexLocker lock(&mutex_);
  if (fd_ < 0) return;
  // Empty the file only now that the lock is ours, then append from here on.
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_APPEND);
  open_ = true;
  WriteLocked(QStringLiteral("Log File Started"));
  lock.unlock();
  RemoveOldLogs();
}

QString KeptLogSizeText() { return QString::number(kKeptLogBytes / (1024 * 1024)) + QStringLiteral(" MB"); }

void DebugLog::RemoveOldLogs(qint64 keptBytes) {
  if (folder_.isEmpty() || slot_ < 1) return;
  QStringList kept;  // this run's
  {
    QMutexLocker lock(&mutex_);
    kept = archived_;
  }
  kept << QFileInfo(FilePath()).absoluteFilePath();
  static const QRegularExpression kLogName(
      QStringLiteral("^(debug[0-9]{1,2}\\.log|.+_Aborted_Upload_(debug[0-9]{1,2}\\.log|UpdateBatch[0-9]{1,2}\\.txt))$"));
  QFileInfoList old;
  qint64 total = 0;
  for (const QFileInfo& file : QDir(folder_).entryInfoList(QDir::Files)) {
    if (!kLogName.match(file.fileName()).hasMatch()) continue;
    const QString path = file.absoluteFilePath();
    total += file.size();  // what is never removed counts too
    if (kept.contains(path)) continue;
    if (file.fileName().startsWith(QLatin1String("debug"))) {
      const int fd = OpenLocked(path);
      if (fd == kInUse) continue;  // another copy's, running now
      if (fd >= 0) ::close(fd);
    }
    old << file;
  }
  std::sort(old.begin(), old.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
  for (const QFileInfo& file : old) {
    if (total <= keptBytes) break;
    if (!QFile::remove(file.absoluteFilePath())) continue;
    total -= file.size();
    Write(QStringLiteral("Removed old log ") + file.fileName() + QStringLiteral(" (logs are kept within ") +
          KeptLogSizeText() + QLatin1Char(')'));
  }
}

void DebugLog::Close() {
  QMutexLocker lock(&mutex_);
  ReleaseLocked();
  open_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void DebugLog::Write(const QString& text) {
  QMutexLocker lock(&mutex_);
  WriteLocked(text);
}

void DebugLog::Hold() {
  QMutexLocker lock(&mutex_);
  holding_ = IsOpen();
}

void DebugLog::Release() {
  QMutexLocker lock(&mutex_);
  ReleaseLocked();
}

void DebugLog::ReleaseLocked() {
  holding_ = false;
  if (held_.isEmpty()) return;
  WriteAll(fd_, held_);
  held_.clear();
}

void DebugLog::WriteLocked(const QString& text) {
  if (!IsOpen()) return;
  const QByteArray line = (TimeStamp() + QLatin1Char('\t') + text + QStringLiteral("\r\n")).toLatin1();
  // One write per line: once it returns, the line survives a crash of the
  // program (the kernel holds it). Held lines wait for the write that ends
  // the hold, which keeps their order and their time stamps.
  if (!holding_) {
    WriteAll(fd_, line);
    return;
  }
  held_ += line;
  if (held_.size() >= kMaxHeldBytes) ReleaseLocked();
}

void DebugLog::ArchiveAbortedUpload() {
  const QString stamp = TimeStamp();
  const QString slot = QString::number(slot_);
  const QString plan = folder_ + stamp + QStringLiteral("_Aborted_Upload_UpdateBatch") + slot + QStringLiteral(".txt");
  const QString log = folder_ + stamp + QStringLiteral("_Aborted_Upload_debug") + slot + QStringLiteral(".log");
  Write(QStringLiteral("Archiving UpdateBatch as ") + plan);
  CopyFileIfExists(folder_ + QStringLiteral("UpdateBatch") + slot + QStringLiteral(".txt"), plan);
  Write(QStringLiteral("Archiving Debug Log as ") + log);
  {
    QMutexLocker lock(&mutex_);
    ReleaseLocked();
    CopyFileIfExists(FilePath(), log);
    archived_ << QFileInfo(plan).absoluteFilePath() << QFileInfo(log).absoluteFilePath();
  }
  RemoveOldLogs();
}

}  // namespace orvane
