#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <memory>

#include "shell/DebugLog.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  QString Folder() const { return dir_.path() + QLatin1Char('/'); }
  QString Slot(int n) const { return Folder() + QStringLiteral("debug%1.log").arg(n); }
  void Touch(int n, const QByteArray& content = "old") { test::WriteAll(Slot(n), content); }
  std::unique_ptr<DebugLog> Start() {
    auto log = std::make_unique<DebugLog>();
    log->SetFolder(Folder());
    if (!log->FindInstanceSlot()) return nullptr;
    log->FreeNextLogSlot();
    log->Open();
    return log;
  }

  QTemporaryDir dir_;
};

TEST_F(DebugLogTest, FirstRunTakesSlotOneAndLeavesTheNextFree) {
  auto log = Start();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->InstanceSlot(), 1);
  EXPECT_TRUE(QFile::exists(Slot(1)));
  EXPECT_FALSE(QFile::exists(Slot(2)));
}

TEST_F(DebugLogTest, AllSixteenPresentAndIdleReusesSlotOneAndFreesSlotTwo) {
  for (int n = 1; n <= 16; ++n) Touch(n);
  auto log = Start();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->InstanceSlot(), 1);
  EXPECT_FALSE(test::ReadAll(Slot(1)).contains("old"));
  EXPECT_FALSE(QFile::exists(Slot(2)));
  EXPECT_TRUE(QFile::exists(Slot(3)));
}

TEST_F(DebugLogTest, GapAfterFiveTakesSlotSixAndRemovesNothingThatExists) {
  for (int n = 1; n <= 5; ++n) Touch(n);
  auto log = Start();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->InstanceSlot(), 6);
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(QFile::exists(Slot(n))) << n;
  EXPECT_FALSE(QFile::exists(Slot(7)));
}

TEST_F(DebugLogTest, SixteenRunningInstancesLockOutTheSeventeenth) {
  std::array<std::unique_ptr<DebugLog>, 16> running;
  for (auto& log : running) {
    log = Start();
    ASSERT_TRUE(log);
    log->Write(QStringLiteral("instance %1").arg(log->InstanceSlot()));
  }
  std::array<QByteArray, 17> before;
  for (int n = 1; n <= 16; ++n) before[n] = test::ReadAll(Slot(n));

  DebugLog seventeenth;
  seventeenth.SetFolder(Folder());
  EXPECT_FALSE(seventeenth.FindInstanceSlot());
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(test::ReadAll(Slot(n)), before[n]) << "slot " << n;

  // Once one ends, its slot can be had again.
  const int freed = running[4]->InstanceSlot();
  running[4].reset();
  EXPECT_TRUE(seventeenth.FindInstanceSlot());
  EXPECT_EQ(seventeenth.InstanceSlot(), freed);
}

TEST_F(DebugLogTest, LinesAreTimeStampedAndOnDiskAtOnce) {
  auto log = Start();
  ASSERT_TRUE(log);
  log->Write(QString());
  log->Write(QStringLiteral("two\r\nlines \xE9"));
  const QByteArray content = test::ReadAll(Slot(1));
  const QRegularExpression shape(QStringLiteral(
      "^\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}\\tLog File Started\\r\\n"
      "\\d{4}(_\\d\\d){5}_\\d{3}\\t\\r\\n"
      "\\d{4}(_\\d\\d){5}_\\d{3}\\ttwo\\r\\nlines \\x{e9}\\r\\n$"));
  EXPECT_TRUE(shape.match(QString::fromLatin1(content)).hasMatch()) << content.toStdString();
  EXPECT_TRUE(content.contains("lines \xE9\r\n"));  // Latin-1, one byte
}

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
  EXPECT_TRUE(archived.contains("Archiving Debug Log as "));
  EXPECT_FALSE(archived.contains("after"));
  EXPECT_TRUE(test::ReadAll(Slot(1)).contains("after"));
}

TEST(TimeStamp, FieldsAreZeroPadded) {
  EXPECT_EQ(FormatTimeStamp(QDateTime(QDate(2010, 1, 1), QTime(0, 0, 0, 7))), QStringLiteral("2010_01_01_00_00_00_007"));
  EXPECT_EQ(FormatTimeStamp(QDateTime(QDate(2009, 3, 7), QTime(14, 5, 9, 42))), QStringLiteral("2009_03_07_14_05_09_042"));
}

}  // namespace
}  // namespace orvane
