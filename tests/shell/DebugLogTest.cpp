/*
 * Checks the debug log that each running copy writes into one of sixteen numbered files,
 * debugN.log, in a shared folder. The fixture's Start runs the startup calls in the order the log
 * needs them: set the folder, claim an instance slot, free the slot after it, then open. The tests
 * cover how a slot is chosen and reused, the lockout of a seventeenth copy, stamped lines written
 * at once, lines held until release, archive copies sharing one time stamp, and trimming old logs
 * by size. The last two tests check the stamp text itself.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <ctime>
#include <memory>
#include <thread>

#include "shell/DebugLog.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  // The trailing slash matters because Slot and the tests join file names straight onto this
  // string.
  QString Folder() const { return dir_.path() + QLatin1Char('/'); }
  QString Slot(int n) const { return Folder() + QStringLiteral("debug%1.log").arg(n); }
  // The default content "old" lets a test tell a slot the log rewrote from one it left alone.
  void Touch(int n, const QByteArray& content = "old") { test::WriteAll(Slot(n), content); }
  std::unique_ptr<DebugLog> Start() {
    auto log = std::make_unique<DebugLog>();
    log->SetFolder(Folder());
    // A null result means no slot was free, so every caller asserts on it before use;
    // FreeNextLogSlot and Open run only after a slot is held.
    if (!log->FindInstanceSlot()) return nullptr;
    log->FreeNextLogSlot();
    log->Open();
    return log;
  }

  // Each test gets its own empty folder, so slot numbers start from a known state.
  QTemporaryDir dir_;
};

// With nothing on disk, slot 1 is the first gap, and slot 2 never existed, so there is nothing to
// free.
TEST_F(DebugLogTest, FirstRunTakesSlotOneAndLeavesTheNextFree) {
  auto log = Start();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->InstanceSlot(), 1);
  EXPECT_TRUE(QFile::exists(Slot(1)));
  EXPECT_FALSE(QFile::exists(Slot(2)));
}

// All sixteen exist but none is in use, so the search wraps to slot 1, rewrites it, and deletes
// slot 2 so that a gap again follows the newest log; slot 3 is untouched.
TEST_F(DebugLogTest, AllSixteenPresentAndIdleReusesSlotOneAndFreesSlotTwo) {
  for (int n = 1; n <= 16; ++n) Touch(n);
  auto log = Start();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->InstanceSlot(), 1);
  EXPECT_FALSE(test::ReadAll(Slot(1)).contains("old"));
  EXPECT_FALSE(QFile::exists(Slot(2)));
  EXPECT_TRUE(QFile::exists(Slot(3)));
}

// The first gap is 6; slot 7 was already absent, so freeing the next slot deletes nothing.
TEST_F(DebugLogTest, GapAfterFiveTakesSlotSixAndRemovesNothingThatExists) {
  for (int n = 1; n <= 5; ++n) Touch(n);
  auto log = Start();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->InstanceSlot(), 6);
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(QFile::exists(Slot(n))) << n;
  EXPECT_FALSE(QFile::exists(Slot(7)));
}

TEST_F(DebugLogTest, SixteenRunningInstancesLockOutTheSeventeenth) {
  // Every log in this array stays alive, and so keeps its slot held, until the test ends.
  std::array<std::unique_ptr<DebugLog>, 16> running;
  for (auto& log : running) {
    log = Start();
    ASSERT_TRUE(log);
    log->Write(QStringLiteral("instance %1").arg(log->InstanceSlot()));
  }
  // Sized 17 so slot numbers 1 to 16 index it directly; entry 0 is unused.
  std::array<QByteArray, 17> before;
  for (int n = 1; n <= 16; ++n) before[n] = test::ReadAll(Slot(n));

  DebugLog seventeenth;
  seventeenth.SetFolder(Folder());
  EXPECT_FALSE(seventeenth.FindInstanceSlot());
  // A failed claim must leave all sixteen files byte for byte as they were.
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(test::ReadAll(Slot(n)), before[n]) << "slot " << n;

  // Once one ends, its slot can be had again.
  const int freed = running[4]->InstanceSlot();
  // Destroying the DebugLog gives up its slot, and the retry that follows must get that exact
  // number back.
  running[4].reset();
  EXPECT_TRUE(seventeenth.FindInstanceSlot());
  EXPECT_EQ(seventeenth.InstanceSlot(), freed);
}

// The file is read while the log is still open, so each Write must reach the disk before it
// returns; an empty text still gives a stamped line.
TEST_F(DebugLogTest, LinesAreTimeStampedAndOnDiskAtOnce) {
  auto log = Start();
  ASSERT_TRUE(log);
  log->Write(QString());
  log->Write(QStringLiteral("two\r\nlines \xE9"));
  const QByteArray content = test::ReadAll(Slot(1));
  // The stamp has a four-digit year, five two-digit fields and three-digit milliseconds, joined by
  // underscores and followed by a tab; text with its own CRLF passes through unchanged.
  const QRegularExpression shape(QStringLiteral(
      "^\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}\\tLog File Started\\r\\n"
      "\\d{4}(_\\d\\d){5}_\\d{3}\\t\\r\\n"
      "\\d{4}(_\\d\\d){5}_\\d{3}\\ttwo\\r\\nlines \\x{e9}\\r\\n$"));
  // fromLatin1 turns each byte into one character, so \x{e9} matches only a single byte, not a
  // two-byte UTF-8 form.
  EXPECT_TRUE(shape.match(QString::fromLatin1(content)).hasMatch()) << content.toStdString();
  EXPECT_TRUE(content.contains("lines \xE9\r\n"));  // Latin-1, one byte
}

// Lines logged while the link turns around are held and go out, in order,
// with the next release; a close or an archive copy loses none of them.
TEST_F(DebugLogTest, HeldLinesReachTheFileInOrderAtRelease) {
  auto log = Start();
  ASSERT_TRUE(log);
  log->Write(QStringLiteral("before"));
  log->Hold();
  log->Write(QStringLiteral("held 1"));
  log->Write(QStringLiteral("held 2"));
  // Held lines stay in memory until Release, so none of them is in the file yet.
  EXPECT_FALSE(test::ReadAll(Slot(1)).contains("held"));
  log->Release();
  log->Write(QStringLiteral("after"));
  const QByteArray content = test::ReadAll(Slot(1));
  const QRegularExpression order(QStringLiteral("\\tbefore\\r\\n\\d{4}(_\\d\\d){5}_\\d{3}\\theld 1\\r\\n"
                                                "\\d{4}(_\\d\\d){5}_\\d{3}\\theld 2\\r\\n\\d{4}(_\\d\\d){5}_\\d{3}\\tafter\\r\\n$"));
  EXPECT_TRUE(order.match(QString::fromLatin1(content)).hasMatch()) << content.toStdString();

  log->Hold();
  log->Write(QStringLiteral("held at archive"));
  // Archiving while lines are held writes them out first, so the archive copy includes them.
  log->ArchiveAbortedUpload();
  // Archive names are a stamp, then "_Aborted_Upload_", then the name of the slot's own log.
  const QStringList logs = QDir(Folder()).entryList({QStringLiteral("*_Aborted_Upload_debug1.log")});
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(test::ReadAll(Folder() + logs[0]).contains("held at archive"));

  log->Hold();
  log->Write(QStringLiteral("held at close"));
  // Close also flushes held lines, so they end up last in the file.
  log->Close();
  EXPECT_TRUE(test::ReadAll(Slot(1)).endsWith("\theld at close\r\n"));
}

// The plan copied is UpdateBatchN.txt for this slot's number N; both copies share a prefix of 23
// characters, the length of a stamp such as 2010_01_01_00_00_00_007.
TEST_F(DebugLogTest, ArchiveCopiesPlanAndLogUnderOneTimeStamp) {
  auto log = Start();
  ASSERT_TRUE(log);
  test::WriteAll(Folder() + QStringLiteral("UpdateBatch1.txt"), "plan");
  log->ArchiveAbortedUpload();
  log->Write(QStringLiteral("after"));
  const QStringList plans = QDir(Folder()).entryList({QStringLiteral("*_Aborted_Upload_UpdateBatch1.txt")});
  const QStringList logs = QDir(Folder()).entryList({QStringLiteral("*_Aborted_Upload_debug1.log")});
  ASSERT_EQ(plans.size(), 1);
  ASSERT_EQ(logs.size(), 1);
  EXPECT_EQ(plans[0].left(23), logs[0].left(23));
  EXPECT_EQ(test::ReadAll(Folder() + plans[0]), "plan");
  const QByteArray archived = test::ReadAll(Folder() + logs[0]);
  // The archive ends with the "Archiving Debug Log as" line written before the copy; anything
  // written later goes only to the live slot file.
  EXPECT_TRUE(archived.contains("Archiving Debug Log as "));
  EXPECT_FALSE(archived.contains("after"));
  EXPECT_TRUE(test::ReadAll(Slot(1)).contains("after"));
}

// Old logs and archives beyond the size kept go oldest first; this run's log
// and archives and the log of another copy running now stay, however old.
TEST_F(DebugLogTest, OldLogsAreKeptWithinTheSizeOldestFirst) {
  // Both logs share one folder: the first holds slot 1, so the second has to take slot 2.
  auto running = Start();  // another copy, running: slot 1
  ASSERT_TRUE(running);
  auto log = Start();  // this copy: slot 2
  ASSERT_TRUE(log);
  test::WriteAll(Folder() + QStringLiteral("UpdateBatch2.txt"), QByteArray(100, 'p'));
  // This run's archive gives two files, the plan copy and the log copy.
  log->ArchiveAbortedUpload();  // this run's archives
  const QStringList ours = QDir(Folder()).entryList({QStringLiteral("*_Aborted_Upload_*")});
  ASSERT_EQ(ours.size(), 2);
  const QByteArray kilobyte(1000, 'x');
  const struct {
    QString name;
    int daysOld;
    bool kept;
  } files[] = {
      {QStringLiteral("debug5.log"), 9, false},
      {QStringLiteral("2026_01_01_10_00_00_000_Aborted_Upload_debug3.log"), 8, false},
      {QStringLiteral("2026_01_01_10_00_00_000_Aborted_Upload_UpdateBatch3.txt"), 7, false},
      {QStringLiteral("debug6.log"), 3, true},
      {QStringLiteral("2026_02_01_10_00_00_000_Aborted_Upload_debug4.log"), 2, true},
      {QStringLiteral("notes.log"), 30, true},  // not a log of ours
  };
  // Ages are set through modification times. The five files that can be removed hold 5000 bytes
  // against 2000 of room, so the three oldest go; notes.log does not match any of the log's names
  // and is neither counted nor removed.
  const QDateTime now = QDateTime::currentDateTime();
  for (const auto& f : files) {
    test::WriteAll(Folder() + f.name, kilobyte);
    QFile file(Folder() + f.name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addDays(-f.daysOld), QFileDevice::FileModificationTime));
  }
  // These are set 60 days old, older than everything else, to show that age alone never removes a
  // running log or this run's archives.
  for (const QString& path : {Slot(1), Slot(2), Folder() + ours[0], Folder() + ours[1]}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addDays(-60), QFileDevice::FileModificationTime));
  }
  // Room for two of the old kilobytes beside what is always kept.
  qint64 always = 0;
  for (const QString& path : {Slot(1), Slot(2), Folder() + ours[0], Folder() + ours[1]}) always += QFileInfo(path).size();
  // The kept files count toward the limit, so their sizes are added to leave exactly two kilobytes
  // of room.
  log->RemoveOldLogs(2000 + always);
  for (const auto& f : files) EXPECT_EQ(QFile::exists(Folder() + f.name), f.kept) << f.name.toStdString();
  for (const QString& path : {Slot(1), Slot(2), Folder() + ours[0], Folder() + ours[1]})
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
  // The removal is recorded in this copy's own log, slot 2.
  EXPECT_TRUE(test::ReadAll(Slot(2)).contains("Removed old log debug5.log (logs are kept within 200 MB)"));
}

// Every field is zero-padded to a fixed width: two digits, and three for the milliseconds.
TEST(TimeStamp, FieldsAreZeroPadded) {
  EXPECT_EQ(FormatTimeStamp(QDateTime(QDate(2010, 1, 1), QTime(0, 0, 0, 7))), QStringLiteral("2010_01_01_00_00_00_007"));
  EXPECT_EQ(FormatTimeStamp(QDateTime(QDate(2009, 3, 7), QTime(14, 5, 9, 42))), QStringLiteral("2009_03_07_14_05_09_042"));
}

// The stamp keeps the zone's offset for a minute; it must still be the local
// time, in a zone half an hour off the hour too.
TEST(TimeStamp, IsTheLocalTime) {
  // qgetenv returns null only when TZ is unset, and that is how the restore below can tell unset
  // apart from empty.
  const QByteArray zone = qgetenv("TZ");
  // These are POSIX TZ strings for zero offset and for half-hour offsets on either side of UTC.
  for (const char* tz : {"UTC0", "XST-5:30", "YST+9:30"}) {
    qputenv("TZ", tz);
    QString before, stamp, after;
    // A thread of its own starts without an offset looked up.
    std::thread([&] {
      before = FormatTimeStamp(QDateTime::currentDateTime());
      stamp = TimeStamp();
      after = FormatTimeStamp(QDateTime::currentDateTime());
    }).join();
    // Fixed-width fields, most significant first, make string order match time order, so the stamp
    // must fall between the two readings.
    EXPECT_LE(before, stamp) << tz;
    EXPECT_LE(stamp, after) << tz;
  }
  if (zone.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", zone);
  // tzset reloads the restored TZ, so later tests in this process see the original zone.
  tzset();
}

}  // namespace
}  // namespace orvane
