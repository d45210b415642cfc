// Where the service history keeps its records when things go wrong: a
// locked, damaged or newer database (the fallback file, emptied into the
// database once it works again), an old schema brought up to date, sixteen
// copies recording at once, and the shared database going down and coming
// back (nothing lost, nothing twice).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

#include "history/PgServer.h"
#include "history/ServiceHistory.h"
#include "support/NamedCase.h"

namespace orvane::test {
namespace {

// A short wait for a locked database, so the test does not sit out the real one.
constexpr int kShortBusyMs = 200;

ServiceRecord Record(int serial) {
  ServiceRecord r = CommonRecordFields();
  r.action = QStringLiteral("Create Firmware Backup");
  r.product = QStringLiteral("EMS-R4");
  r.productType = 3;
  r.serial = serial;
  r.versionBefore = QStringLiteral("3.0.0.7");
  r.files = {QStringLiteral("/backups/EMS-R4_sn%1.efs").arg(serial)};
  r.result = kResultSucceeded;
  r.message = QStringLiteral("Done.");
  return r;
}

QStringList Ids(const QVector<ServiceRecord>& records) {
  QStringList ids;
  for (const ServiceRecord& r : records) ids.append(r.id);
  return ids;
}

class HistoryStoreTest : public ::testing::Test {
 public:
  QString Folder() const { return dir_.path() + QLatin1Char('/'); }
  HistoryPlace Place(const QString& shared = {}) const { return HistoryPlaceIn(Folder(), shared); }
  QVector<ServiceRecord> Read(const QString& shared = {}) {
    HistoryListing listing = ReadHistory(Place(shared));
    EXPECT_TRUE(listing.ok) << listing.notice.toStdString();
    return listing.records;
  }
  QByteArray Fallback() const {
    QFile file(Place().fallbackFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Runs SQL straight on the local file, as another program might.
  void Sql(const QStringList& statements, const std::function<void()>& meanwhile = {}) {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
      db.setDatabaseName(Place().local.path);
      ASSERT_TRUE(db.open());
      QSqlQuery query(db);
      for (const QString& s : statements) ASSERT_TRUE(query.exec(s)) << s.toStdString();
      if (meanwhile) meanwhile();
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  }

  QTemporaryDir dir_;
};

TEST_F(HistoryStoreTest, RecordsComeBackWholeAndNewestFirst) {
  const ServiceRecord first = Record(1);
  ServiceRecord second = Record(2);
  second.time = first.time.addSecs(5);
  EXPECT_EQ(StoreRecords(Place(), {first}, kShortBusyMs), QString());
  EXPECT_EQ(StoreRecords(Place(), {second, second}, kShortBusyMs), QString());  // the same id once
  EXPECT_EQ(Read(), (QVector<ServiceRecord>{second, first}));
}

// A database that cannot take the record for a while: the action's record
// waits in the fallback file, and the user is told; once the database works
// again, the file is emptied into it.
struct FaultCase : NamedCase {
  // Runs meanwhile with the database out of use, then mends it.
  std::function<void(HistoryStoreTest&, const std::function<void()>& meanwhile)> whileSpoiled;
  const char* notice;
};

class FaultTest : public HistoryStoreTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, TheRecordWaitsInTheFallbackFileUntilTheDatabaseWorks) {
  const FaultCase& c = GetParam();
  const ServiceRecord early = Record(1);
  const ServiceRecord lost = Record(2);
  ASSERT_EQ(StoreRecords(Place(), {early}, kShortBusyMs), QString());
  c.whileSpoiled(*this, [&] {
    const QString notice = StoreRecords(Place(), {lost}, kShortBusyMs);
    EXPECT_TRUE(notice.contains(QString::fromLatin1(c.notice))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(Place().fallbackFile)) << notice.toStdString();
    EXPECT_TRUE(Fallback().contains(lost.id.toLatin1()));
  });
  const ServiceRecord later = Record(3);
  ASSERT_EQ(StoreRecords(Place(), {later}, kShortBusyMs), QString());
  EXPECT_EQ(Fallback(), QByteArray());
  QStringList ids = Ids(Read());
  ids.sort();
  QStringList expected{early.id, lost.id, later.id};
  expected.sort();
  EXPECT_EQ(ids, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        // Held by another writer for longer than anyone waits.
        FaultCase{"Locked",
                  [](HistoryStoreTest& t, const std::function<void()>& meanwhile) {
                    t.Sql({QStringLiteral("BEGIN EXCLUSIVE")}, meanwhile);
                  },
                  "locked"},
        FaultCase{"OfANewerSchema",
                  [](HistoryStoreTest& t, const std::function<void()>& meanwhile) {
                    t.Sql({QStringLiteral("UPDATE schema_version SET version = 99")});
                    meanwhile();
                    t.Sql({QStringLiteral("UPDATE schema_version SET version = 2")});
                  },
                  "made by a newer program"}),
    CaseName());

TEST_F(HistoryStoreTest, ADamagedDatabaseSendsRecordsToTheFallbackFileAndTheReaderSaysSo) {
  QFile file(Place().local.path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(8192, 'x'));
  file.close();
  const ServiceRecord r = Record(7);
  const QString notice = StoreRecords(Place(), {r}, kShortBusyMs);
  EXPECT_TRUE(notice.contains(QStringLiteral("cannot be written"))) << notice.toStdString();
  const QList<QByteArray> lines = Fallback().split('\n');
  ASSERT_EQ(lines.size(), 2);  // one line and the end of the last
  ServiceRecord back;
  ASSERT_TRUE(RecordFromJson(QJsonDocument::fromJson(lines[0]).object(), back));
  EXPECT_EQ(back, r);
  const HistoryListing listing = ReadHistory(Place());
  EXPECT_FALSE(listing.ok);
  EXPECT_TRUE(listing.notice.contains(Place().fallbackFile)) << listing.notice.toStdString();
}

// The first schema as it shipped; a workstation may still hold one.
TEST_F(HistoryStoreTest, AFirstSchemaDatabaseIsMigratedWithItsRecords) {
  Sql({QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
       QStringLiteral("INSERT INTO schema_version VALUES (1)"),
       QStringLiteral("CREATE TABLE service_record (id TEXT PRIMARY KEY, time TEXT NOT NULL, time_utc TEXT NOT NULL, "
                      "workstation TEXT, user_name TEXT, action TEXT, product TEXT, product_type INTEGER, serial "
                      "INTEGER, host_serial INTEGER, version_before TEXT, version_after TEXT, package TEXT, "
                      "package_sha256 TEXT, files TEXT, result TEXT, message TEXT, program TEXT)"),
       QStringLiteral("INSERT INTO service_record VALUES ('old-1', '2025-03-01T10:00:00.000+01:00', "
                      "'2025-03-01T09:00:00.000Z', 'bench-1', 'tech1', 'Detect Firmware Version', 'EMS-R4', 3, "
                      "30456, 0, '3.0.0.7', '', '', '', '[]', 'succeeded', '', 'Orvane Support 1.0.0')")});
  const ServiceRecord r = Record(8);
  ASSERT_EQ(StoreRecords(Place(), {r}, kShortBusyMs), QString());
  const QVector<ServiceRecord> records = Read();
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0], r);
  EXPECT_EQ(records[1].id, QStringLiteral("old-1"));
  EXPECT_EQ(records[1].serial, 30456);
  EXPECT_EQ(records[1].time, QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
  Sql({QStringLiteral("SELECT version FROM schema_version WHERE version = 2")});
}

TEST_F(HistoryStoreTest, SixteenCopiesRecordingAtOnceLoseNothing) {
  constexpr int kCopies = 16;
  constexpr int kEach = 10;
  std::vector<std::unique_ptr<QProcess>> copies;
  for (int i = 0; i < kCopies; ++i) {
    copies.push_back(std::make_unique<QProcess>());
    copies.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copies.back()->start(QStringLiteral(ORVANE_HISTORY_WRITER), {Folder(), QString::number(kEach)});
  }
  for (auto& copy : copies) {
    ASSERT_TRUE(copy->waitForFinished(60000));
    EXPECT_EQ(copy->exitCode(), 0);
  }
  const QVector<ServiceRecord> records = Read();
  EXPECT_EQ(records.size(), kCopies * kEach);
  QStringList ids = Ids(records);
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), kCopies * kEach);
  EXPECT_EQ(Fallback(), QByteArray());
}

TEST_F(HistoryStoreTest, AnAddressWithAPasswordIsRefused) {
  const HistoryPlace place = Place(QStringLiteral("postgresql://tech:secret@db.example:5432/history"));
  EXPECT_FALSE(place.shared);
  EXPECT_TRUE(place.sharedError.contains(QStringLiteral("password"))) << place.sharedError.toStdString();
  EXPECT_FALSE(place.sharedError.contains(QStringLiteral("secret")));
  const auto good = ParseHistoryAddress(QStringLiteral("postgresql://tech@bench-db:5433/history"), nullptr);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->Describe(), QStringLiteral("postgresql://tech@bench-db:5433/history"));
}

// The shared database down and back: records wait on the workstation and
// go on at the next connection, each once.
TEST_F(HistoryStoreTest, SharedDatabaseDownAndBackLosesNothingAndDoublesNothing) {
  PgServer server;
  if (!server.Missing().isEmpty()) GTEST_SKIP() << server.Missing().toStdString();
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  const QString shared = server.Address();
  const ServiceRecord a = Record(1);
  ASSERT_EQ(StoreRecords(Place(shared), {a}, kShortBusyMs), QString());
  server.Stop();

  const ServiceRecord b = Record(2);
  const QString notice = StoreRecords(Place(shared), {b}, kShortBusyMs);
  EXPECT_TRUE(notice.contains(QStringLiteral("cannot be reached"))) << notice.toStdString();
  const HistoryListing whileDown = ReadHistory(Place(shared));
  EXPECT_TRUE(whileDown.notice.contains(QStringLiteral("cannot be reached")));
  EXPECT_EQ(Ids(whileDown.records), QStringList{b.id});

  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  ServiceRecord c = Record(3);
  c.time = b.time.addSecs(1);
  ASSERT_EQ(StoreRecords(Place(shared), {c}, kShortBusyMs), QString());
  ASSERT_EQ(StoreRecords(Place(shared), {c}, kShortBusyMs), QString());
  EXPECT_EQ(Ids(Read(shared)), (QStringList{c.id, b.id, a.id}));
  // Nothing waits any more: another reading sends nothing again.
  EXPECT_EQ(Ids(Read(shared)), (QStringList{c.id, b.id, a.id}));
}

// What recording adds to an action: the store of one action's records (a
// host and a bus device), a new connection each time as an action makes it.
using HistoryTiming = HistoryStoreTest;

TEST_F(HistoryTiming, RecordingCostPerAction) {
  constexpr int kActions = 50;
  auto measure = [&](const HistoryPlace& place, const char* what) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kActions; ++i) EXPECT_EQ(StoreRecords(place, {Record(i), Record(1000 + i)}, kShortBusyMs), QString());
    const double ms = timer.nsecsElapsed() / 1e6 / kActions;
    std::printf("recording one action (2 records) on %s: %.2f ms\n", what, ms);
    return ms;
  };
  EXPECT_LT(measure(Place(), "SQLite"), 20.0);
  PgServer server;
  if (!server.Missing().isEmpty()) GTEST_SKIP() << server.Missing().toStdString();
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  EXPECT_LT(measure(Place(server.Address()), "local PostgreSQL"), 50.0);
}

}  // namespace
}  // namespace orvane::test
