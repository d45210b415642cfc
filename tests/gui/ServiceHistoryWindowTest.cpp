// The service history window: its filters pick the rows a person asks for,
// newest first, and the export holds exactly the rows shown. The timing suite
// measures filtering a large history.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QLabel>
#include <QThread>

#include "control/Shell.h"
#include "gui/ServiceHistoryWindow.h"
#include "history/HistoryThread.h"
#include "history/PgServer.h"
#include "plot/LogbookPdf.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// Record i is stamped i minutes after start, so a higher i is newer, and its id is zero-padded to
// six digits. The fields cycle with i: multiples of 3 are backups, odd i is an EMS-R4 (type 3) and
// even i an EFIS-R4 (type 16), and multiples of 7 failed. The serial is 1000 + i % 50, so among
// 100 records each serial belongs to exactly two of them, i and i + 50. For example, i = 7 gives
// serial 1007, an EMS-R4, a version detection, and a failed result.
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
  // Pumps events and sleeps 10 ms per turn until the window stops reading. It gives up after the
  // history thread's own wait plus 2 s of margin, and returns whether reading finished, so a stuck
  // read fails the caller's ASSERT instead of hanging the test.
  while (window.Reading() && timer.elapsed() < history_thread::kWaitMs + 2000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  return !window.Reading();
}

TEST(ServiceHistoryWindowTest, FiltersShowTheAskedRowsNewestFirst) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  const QDateTime start = QDateTime::currentDateTime().addDays(-10);
  QVector<ServiceRecord> records;
  for (int i = 0; i < 100; ++i) records.append(Made(i, start));
  // An empty notice means all 100 records reached the database without falling back.
  ASSERT_EQ(StoreRecords(HistoryPlaceOf(*t.program), records, HistoryDatabase::kBusyTimeoutMs), QString());
  ServiceHistoryWindow window(*t.program, nullptr);
  ASSERT_TRUE(ReadingDone(window));
  ServiceHistoryModel& model = window.Model();
  ASSERT_EQ(model.rowCount(), 100);
  // Newest first: record 99, stamped 99 minutes after start, heads the list.
  EXPECT_EQ(model.Record(0)->id, QStringLiteral("rec-000099"));

  // S/N 1007: records 7 and 57; both odd (EMS-R4), both failed (7 divides them).
  window.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("1007"));
  // Typing into the first line edit filters at once; S/N 1007 keeps only i = 7 and i = 57.
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.Record(0)->id, QStringLiteral("rec-000057"));
  EXPECT_EQ(model.Record(1)->id, QStringLiteral("rec-000007"));
  // The export is built from the shown rows only. Two rows give three CRLF line ends, because one
  // line comes before the records.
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
  // The record is stored locally before the shared address is set, so it is the one row the window
  // can still show.
  ASSERT_EQ(StoreRecords(HistoryPlaceOf(*t.program), {Made(1, QDateTime::currentDateTime())}, HistoryDatabase::kBusyTimeoutMs),
            QString());
  // The listener accepts the connection and never answers, so only a time-out ends the read.
  const test::SilentListener silent;
  t.program->site.historyDatabase = silent.Address();
  QElapsedTimer timer;
  timer.start();
  ServiceHistoryWindow window(*t.program, nullptr);
  window.show();
  QCoreApplication::processEvents();
  // Building and showing the window takes under 500 ms while reading is still under way, so the
  // wait for the silent server happens outside the window's constructor.
  EXPECT_LT(timer.elapsed(), 500);
  EXPECT_TRUE(window.Reading());
  ASSERT_TRUE(ReadingDone(window));
  EXPECT_EQ(window.Model().rowCount(), 1);
  const QList<QLabel*> labels = window.findChildren<QLabel*>();
  // The reason for falling back to local records must appear in one of the window's labels.
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](QLabel* l) { return l->text().contains(QStringLiteral("cannot be reached")); }));
}

// The printed logbook entry of one firmware update, read back as text: every
// line a logbook needs, worked out from the record, on one page.
TEST(LogbookPdfTest, OnePageWithWhatTheLogbookNeeds) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  // pdftotext turns the PDF into text. Without it the test cannot read the page, so it is skipped
  // rather than failed.
  if (pdftotext.isEmpty()) GTEST_SKIP() << "no pdftotext (poppler-utils; scripts/setup.sh installs it)";
  ServiceRecord r;
  r.id = QStringLiteral("5f0c8a52-0d1e-4f7e-9a53-2b2f7f1c9e01");
  r.time = QDateTime::fromString(QStringLiteral("2026-12-11T14:05:09.000+01:00"), Qt::ISODateWithMs);
  r.workstation = QStringLiteral("bench-2");
  r.user = QStringLiteral("tech1");
  r.action = QStringLiteral("Upgrade to Firmware");
  r.product = QStringLiteral("EFIS-R4");
  r.productType = 16;
  r.serial = 4660;
  r.versionBefore = QStringLiteral("5.4.0.12");
  r.versionAfter = QStringLiteral("6.2.0.3");
  r.package = QStringLiteral("/home/tech1/firmware/efis-r4_6.2.0.3.efs");
  r.packageSha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  r.result = kResultSucceeded;
  r.program = QStringLiteral("Orvane Support 1.0.0");
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("entry.pdf"));
  test::WriteAll(pdf, LogbookPdf(r));
  QProcess text;
  // -layout keeps the columns in place, and "-" sends the text to standard output.
  text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(10000));
  const QString page = QString::fromUtf8(text.readAllStandardOutput());
  // pdftotext ends each page with a form feed, so exactly one means one page.
  EXPECT_EQ(page.count(QLatin1Char('\f')), 1);  // one page
  // Collapsing the layout's runs of spaces and line breaks lets each expected phrase match with
  // single spaces.
  const QString words = page.simplified();
  // The package appears by file name only, the hash is split into two groups of 32 digits, and the
  // time is printed as the record holds it.
  for (const char* expected :
       {"Instrument EFIS-R4", "Serial number 4660", "Work done Upgrade to Firmware", "Result succeeded",
        "Firmware before 5.4.0.12", "Firmware after 6.2.0.3", "Package efis-r4_6.2.0.3.efs",
        "Package SHA-256 9f86d081884c7d659a2feaa0c55ad015 a3bf4f1b2b0b822cd15d6c15b0f00a08",
        "Date and time 2026-12-11 14:05:09", "Workstation bench-2", "Recorded by tech1, Orvane Support 1.0.0",
        "Technician's name:", "Certificate number:", "Signature:"})
    EXPECT_TRUE(words.contains(QString::fromLatin1(expected))) << expected << "\n" << page.toStdString();
}

TEST(ServiceHistoryWindowTiming, FilteringAHundredThousandRecords) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  const QDateTime start = QDateTime::currentDateTime().addDays(-100);
  QVector<ServiceRecord> records;
  constexpr int kRecords = 100000;
  for (int i = 0; i < kRecords; ++i) records.append(Made(i, start));
  ServiceHistoryWindow window(*t.program, nullptr);
  // The records go straight into the model without any database, so only filtering is timed.
  window.Model().SetRecords(records);
  QElapsedTimer timer;
  timer.start();
  window.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("1007"));
  const qint64 serialMs = timer.restart();
  // Clearing the filter brings back all 100000 rows, which the second measurement times.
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
