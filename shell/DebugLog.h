// The per-instance debug log: one time-stamped line per step, on disk as soon
// as WriteDebugLog returns. Sixteen slots (debug1.log .. debug16.log) double as
// the instance counter: a slot is in use while its file is locked.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace orvane {

constexpr int kLogSlotCount = 16;

// Every packet goes into the log as hex, so one long download writes hundreds
// of megabytes: the logs of earlier runs and the copies kept after aborted
// operations are kept within this size together, the oldest removed first.
constexpr qint64 kKeptLogBytes = 200LL * 1024 * 1024;
// The same for the options dialog: "200 MB".
QString KeptLogSizeText();

// YYYY_MM_DD_hh_mm_ss_mmm, also used in file names.
QString FormatTimeStamp(const QDateTime& when);
QString TimeStamp();

class DebugLog {
 public:
  DebugLog() = default;
  ~DebugLog();
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // The folder the log files live in (DataFolder, ending in "/").
  void SetFolder(const QString& folder) { folder_ = folder; }

  // Claims the lowest slot without a file, else the first unlocked one; the
  // slot's file stays locked until Close. False when all sixteen are in use.
  bool FindInstanceSlot();
  // Deletes the next unlocked log file after this slot, keeping one gap in
  // the ring of sixteen.
  void FreeNextLogSlot();
  // Empties this slot's file and writes "Log File Started"; then removes old
  // logs beyond kKeptLogBytes.
  void Open();
  void Close();

  void Write(const QString& text);
  // Between an instrument's answer and the next request every microsecond
  // is added to every block, and a write to the disk costs some ten: from
  // Hold on, lines are kept in memory until Release (or Close) writes them
  // in one go. The link holds only for that moment and releases as soon as
  // its request is on the line or it waits.
  void Hold();
  void Release();
  // Keeps time-stamped copies of the upload plan and of this log (and then
  // removes old logs beyond kKeptLogBytes).
  void ArchiveAbortedUpload();
  // Removes the oldest debug logs, archived logs and archived upload plans
  // of the data folder until all of them take at most keptBytes. Never
  // removed: this run's log and what it archived, and the logs of the other
  // copies running now. Each removal is logged.
  void RemoveOldLogs(qint64 keptBytes = kKeptLogBytes);

  int InstanceSlot() const { return slot_; }
  bool IsOpen() const { return fd_ >= 0 && open_; }
  QString SlotPath(int slot) const;
  QString FilePath() const { return SlotPath(slot_); }

 private:
  void WriteLocked(const QString& text);
  void ReleaseLocked();

  static constexpr qsizetype kMaxHeldBytes = 16384;

  QString folder_;
  int slot_ = 0;
  QStringList archived_;  // the copies this run kept, whole paths
  int fd_ = -1;       // holds the slot's lock from FindInstanceSlot to Close
  bool open_ = false; // lines are written only between Open and Close
  bool holding_ = false;
  QByteArray held_;  // lines logged since Hold, in order
  QMutex mutex_;
};

}  // namespace orvane
