// Uploads noted in a shop's shared history, with an SQLite file standing in
// for the shop's server and two workstations, bench-1 and bench-2: which
// unfinished upload bench-2 is told of, and a shared database that cannot
// be reached or does not answer in time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>

#include "history/HistoryThread.h"
#include "history/UploadMarks.h"
#include "support/NamedCase.h"

namespace orvane::test {
namespace {

constexpr int kEms = 3;
constexpr int kSerial = 30456;
const QString kHere = QStringLiteral("bench-2");

struct MarkStep {
  const char* workstation;
  bool start;  // else the end of that workstation's uploads of the instrument
  int serial = kSerial;
};

struct MarksCase : NamedCase {
  std::vector<MarkStep> steps;  // in the order of time
  const char* told;             // the workstation bench-2 is told of; empty: none
};

class UploadMarksTest : public ::testing::TestWithParam<MarksCase> {
 protected:
  HistoryPlace Shared(const QString& file = QStringLiteral("shared.sqlite")) const {
    HistoryPlace place = HistoryPlaceIn(dir_.path() + QLatin1Char('/'), QString());
    place.shared = HistoryLocation{.kind = HistoryLocation::Kind::Sqlite, .path = dir_.path() + QLatin1Char('/') + file};
    return place;
  }
  QTemporaryDir dir_;
};

TEST_P(UploadMarksTest, TheLatestUploadOfTheInstrumentIsToldWhenAnotherWorkstationLeftItUnfinished) {
  const MarksCase& c = GetParam();
  const QDateTime first(QDate(2026, 12, 14), QTime(9, 30), Qt::OffsetFromUTC, 3600);
  int n = 0;
  for (const MarkStep& step : c.steps) {
    const QString workstation = QString::fromLatin1(step.workstation);
    QString error;
    const bool noted =
        step.start ? NoteUploadStarted(Shared(),
                                       {.productType = kEms,
                                        .serial = step.serial,
                                        .workstation = workstation,
                                        .firmware = QStringLiteral("EMS-R4_3.1.0.%1.efs").arg(n),
                                        .started = first.addSecs(60 * n)},
                                       &error)
                   : NoteUploadEnded(Shared(), kEms, step.serial, workstation, &error);
    ASSERT_TRUE(noted) << error.toStdString();
    ++n;
  }
  QVector<UploadMark> found;
  QString error;
  ASSERT_TRUE(FindUploadsUnfinishedElsewhere(Shared(), {{kEms, kSerial}, {kEms, kSerial + 1}, {1, kSerial}}, kHere,
                                             found, &error))
      << error.toStdString();
  const QString told = QString::fromLatin1(c.told);
  if (told.isEmpty()) {
    EXPECT_TRUE(found.isEmpty()) << found.value(0).workstation.toStdString();
    return;
  }
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].workstation, told);
  EXPECT_EQ(found[0].productType, kEms);
  EXPECT_EQ(found[0].serial, kSerial);
  // The last start of the steps is the one told.
  int last = 0;
  for (int i = 0; i < int(c.steps.size()); ++i)
    if (c.steps[i].start && c.steps[i].serial == kSerial) last = i;
  EXPECT_EQ(found[0].firmware, QStringLiteral("EMS-R4_3.1.0.%1.efs").arg(last));
  EXPECT_EQ(found[0].started, first.addSecs(60 * last));
  EXPECT_FALSE(found[0].ended);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadMarksTest,
    ::testing::Values(MarksCase{"NoneNoted", {}, ""},
                      MarksCase{"StartedElsewhere", {{"bench-1", true}}, "bench-1"},
                      MarksCase{"EndedElsewhere", {{"bench-1", true}, {"bench-1", false}}, ""},
                      // This workstation's own upload is its upload state file's to tell.
                      MarksCase{"StartedHere", {{"bench-2", true}}, ""},
                      // A later upload here wrote over what the earlier one left.
                      MarksCase{"StartedElsewhereThenHere", {{"bench-1", true}, {"bench-2", true}}, ""},
                      MarksCase{"FinishedHereThenStartedElsewhere",
                                {{"bench-2", true}, {"bench-2", false}, {"bench-1", true}},
                                "bench-1"},
                      MarksCase{"EndedThenStartedAgainElsewhere",
                                {{"bench-1", true}, {"bench-1", false}, {"bench-1", true}},
                                "bench-1"},
                      // Another workstation's end does not end this one's.
                      MarksCase{"EndedByAnotherWorkstation", {{"bench-1", true}, {"bench-3", false}}, "bench-1"},
                      MarksCase{"AnotherInstrument", {{"bench-1", true, kSerial + 2}}, ""}),
    CaseName());

// A shared database that cannot be opened answers at once with why; one
// that does not answer in time is given up at the deadline, and the upload
// goes on without it.
TEST_F(UploadMarksTest, ASharedDatabaseThatCannotAnswerHoldsNothingUp) {
  QVector<UploadMark> found;
  QString error;
  EXPECT_FALSE(FindUploadsUnfinishedElsewhere(Shared(QStringLiteral("no-such-folder/shared.sqlite")), {{kEms, kSerial}},
                                              kHere, found, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(found.isEmpty());

  // The history thread is busy with a job that takes longer than the deadline.
  auto release = std::make_shared<std::atomic<bool>>(false);
  history_thread::Post([release] {
    QElapsedTimer held;
    held.start();
    while (!*release && held.elapsed() < 20000) QThread::msleep(5);
  });
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(NoteUploadStarted(Shared(), {.productType = kEms, .serial = kSerial, .workstation = kHere}, &error, 200));
  EXPECT_LT(timer.elapsed(), 10000) << "the deadline was not held";
  EXPECT_TRUE(error.contains(QStringLiteral("did not answer"))) << error.toStdString();
  *release = true;
  // The late job is done before its folder goes.
  EXPECT_TRUE(history_thread::Run([] {}, 20000));
}

}  // namespace
}  // namespace orvane::test
