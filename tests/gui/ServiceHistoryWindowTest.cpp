// The service history window: its filters pick the rows a person asks for,
// newest first, and the export holds exactly the rows shown. The timing suite
// measures filtering a large history.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

#include "control/Shell.h"
#include "gui/ServiceHistoryWindow.h"
#include "history/HistoryThread.h"
#include "history/PgServer.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

ServiceRecord Made(int i, const QDateTime& start) {
  ServiceRecord r = CommonRecordFields();
  r.id = QStringLiteral("rec-%1").arg(i, 6, 10, QLatin1Char('0'));
  r.time = start.addSecs(60 * i);
  r.action = i % 3 ? QStringLiteral("Detect Firmware Version") : QStringLiteral("Create Firmware Backup");
  r.productType = i % 2 ? 3 : 16;
  r.product = i % 2 ? QStringLiteral("EMS-R4") : QStringLiteral("EFIS-R4");
  r.serial = 1000 + i % 50;
  r.result = i % 7 ? kResultSucceeded : kResultFailed;
  return r;
}

// Lets the window take its records in, for as long as the history's time
// limits allow.
bool ReadingDone(ServiceHistoryWindow& window) {
  QElapsedTimer timer;
  timer.start();
  while (window.Reading() && timer.elapsed() < history_thread::kWaitMs + 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return !window.Reading();
}

TEST(ServiceHistoryWindowTest, FiltersShowTheAskedRowsNewestFirst) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  const QDateTime start = QDateTime::currentDateTime().addDays(-10);
  QVector<ServiceRecord> records;
  for (int i = 0; i < 100; ++i) records.append(Made(i, start));
  ASSERT_EQ(StoreRecords(HistoryPlaceOf(*t.program), records, HistoryDatabase::kBusyTimeoutMs), QString());
  ServiceHistoryWindow window(*t.program, nullptr);
  ASSERT_TRUE(ReadingDone(window));
  ServiceHistoryModel& model = window.Model();
  ASSERT_EQ(model.rowCount(), 100);
  EXPECT_EQ(model.Record(0)->id, QStringLiteral("rec-000099"));

  // S/N 1007: records 7 and 57; both odd (EMS-R4), both failed (7 divides them).
  window.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("1007"));
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.Record(0)->id, QStringLiteral("rec-000057"));
  EXPECT_EQ(model.Record(1)->id, QStringLiteral("rec-000007"));
  const QByteArray csv = RecordsCsv(model.ShownRecords());
  EXPECT_EQ(csv.count("\r\n"), 3);
  EXPECT_TRUE(csv.contains("\"rec-000057\"\r\n"));
}

// A shared database whose server takes the connection and never answers:
// the window opens at once and stays responsive, then shows this computer's
// records and says why.
TEST(ServiceHistoryWindowTest, AServerThatNeverAnswersDoesNotHoldTheWindow) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  ASSERT_EQ(StoreRecords(HistoryPlaceOf(*t.program), {Made(1, QDateTime::currentDateTime())}, HistoryDatabase::kBusyTimeoutMs),
            QString());
  const test::SilentListener silent;
  t.program->site.historyDatabase = silent.Address();
  QElapsedTimer timer;
  timer.start();
  ServiceHistoryWindow window(*t.program, nullptr);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_LT(timer.elapsed(), 500);
  EXPECT_TRUE(window.Reading());
  ASSERT_TRUE(ReadingDone(window));
  EXPECT_EQ(window.Model().rowCount(), 1);
  const QList<QLabel*> labels = window.findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](QLabel* l) { return l->text().contains(QStringLiteral("cannot be reached")); }));
}

TEST(ServiceHistoryWindowTiming, FilteringAHundredThousandRecords) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  const QDateTime start = QDateTime::currentDateTime().addDays(-100);
  QVector<ServiceRecord> records;
  constexpr int kRecords = 100000;
  for (int i = 0; i < kRecords; ++i) records.append(Made(i, start));
  ServiceHistoryWindow window(*t.program, nullptr);
  window.Model().SetRecords(records);
  QElapsedTimer timer;
  timer.start();
  window.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("1007"));
  const qint64 serialMs = timer.restart();
  window.findChildren<QLineEdit*>()[0]->clear();
  const qint64 allMs = timer.restart();
  std::printf("history window, %d records: filter by S/N %lld ms, filter cleared %lld ms\n", kRecords,
              static_cast<long long>(serialMs), static_cast<long long>(allMs));
  EXPECT_EQ(window.Model().rowCount(), kRecords);
  EXPECT_LT(serialMs, 200);
  EXPECT_LT(allMs, 200);
}

}  // namespace
}  // namespace orvane
