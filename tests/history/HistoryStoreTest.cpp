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
#include <sys/stat.h>

#include "history/FallbackFile.h"
#include "history/HistoryThread.h"
#include "history/PgServer.h"
#include "history/ServiceHistory.h"
#include "control/Shell.h"
#include "support/NamedCase.h"
#include "support/TestProgram.h"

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
  // Runs work on the local file opened straight, as another program might.
  void Raw(const std::function<void(QSqlQuery&)>& work) {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
      db.setDatabaseName(Place().local.path);
      EXPECT_TRUE(db.open());
      QSqlQuery query(db);
      work(query);
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  }
  void Sql(const QStringList& statements, const std::function<void()>& meanwhile = {}) {
    Raw([&](QSqlQuery& query) {
      for (const QString& s : statements) ASSERT_TRUE(query.exec(s)) << s.toStdString();
      if (meanwhile) meanwhile();
    });
  }
  // The first column of every row the query gives.
  QStringList Column(const QString& select) {
    QStringList values;
    Raw([&](QSqlQuery& query) {
      EXPECT_TRUE(query.exec(select)) << select.toStdString();
      while (query.next()) values << query.value(0).toString();
    });
    return values;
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
                    t.Sql({QStringLiteral("UPDATE schema_version SET version = %1").arg(HistoryDatabase::kSchemaVersion)});
                  },
                  "made by a newer program"}),
    CaseName());

// The side file when things go wrong around it: a line torn by a crash, and
// an append while another copy replays (before, it waited for the replay's
// database insert and the record was lost). Each case ends with every
// record stored once and every unreadable line set aside, none dropped.
struct SideFileCase : NamedCase {
  // Leaves the file as the case has it; the store is what replays call.
  std::function<void(const QString& path, const FallbackFile&, QVector<ServiceRecord>& stored,
                     std::function<bool(const QVector<ServiceRecord>&)>& store)>
      arrange;
  int records;     // stored in the end
  int setAside;    // unreadable lines kept beside the file
};

class SideFileTest : public HistoryStoreTest, public ::testing::WithParamInterface<SideFileCase> {};

TEST_P(SideFileTest, EveryRecordIsStoredAndNoLineIsDropped) {
  const SideFileCase& c = GetParam();
  const FallbackFile file(Place().fallbackFile);
  QVector<ServiceRecord> stored;
  std::function<bool(const QVector<ServiceRecord>&)> store = [&stored](const QVector<ServiceRecord>& r) {
    stored += r;
    return true;
  };
  c.arrange(Place().fallbackFile, file, stored, store);
  for (int replay = 0; replay < 3 && file.HasWaiting(); ++replay) file.Replay(store);
  EXPECT_FALSE(file.HasWaiting());
  QStringList ids = Ids(stored);
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), c.records);
  QFile unreadable(file.UnreadablePath());
  EXPECT_EQ(unreadable.open(QIODevice::ReadOnly) ? unreadable.readAll().count('\n') : 0, c.setAside);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SideFileTest,
    ::testing::Values(
        // A crash mid-append leaves half a line; the next record still gets
        // a line of its own, and the half is set aside.
        SideFileCase{"TornLastLine",
                     [](const QString& path, const FallbackFile& file, QVector<ServiceRecord>&,
                        std::function<bool(const QVector<ServiceRecord>&)>&) {
                       QString error;
                       ASSERT_TRUE(file.Append({Record(1)}, &error));
                       QFile raw(path);
                       ASSERT_TRUE(raw.open(QIODevice::Append));
                       raw.write(QJsonDocument(RecordToJson(Record(2))).toJson(QJsonDocument::Compact).left(40));
                       raw.close();
                       ASSERT_TRUE(file.Append({Record(3)}, &error));
                     },
                     2, 1},
        // Another copy appends while the replay's database takes its time.
        SideFileCase{"AppendDuringAReplay",
                     [](const QString&, const FallbackFile& file, QVector<ServiceRecord>& stored,
                        std::function<bool(const QVector<ServiceRecord>&)>& store) {
                       QString error;
                       ASSERT_TRUE(file.Append({Record(1), Record(2)}, &error));
                       store = [&file, &stored](const QVector<ServiceRecord>& r) {
                         QString error;
                         if (stored.isEmpty()) {
                           EXPECT_TRUE(file.Append({Record(3)}, &error)) << error.toStdString();
                         }
                         stored += r;
                         return true;
                       };
                     },
                     3, 0},
        // The database refuses the first replay: it keeps all for the next.
        SideFileCase{"DatabaseRefusesOnce",
                     [](const QString&, const FallbackFile& file, QVector<ServiceRecord>& stored,
                        std::function<bool(const QVector<ServiceRecord>&)>& store) {
                       QString error;
                       ASSERT_TRUE(file.Append({Record(1), Record(2)}, &error));
                       auto refused = std::make_shared<bool>(false);
                       store = [&stored, refused](const QVector<ServiceRecord>& r) {
                         if (!*refused) return !(*refused = true);
                         stored += r;
                         return true;
                       };
                     },
                     2, 0}),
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
  // Migrated through every later schema (the upload marks' is the third),
  // with the one row updated, not a row added.
  EXPECT_EQ(Column(QStringLiteral("SELECT version FROM schema_version")), QStringList{QStringLiteral("3")});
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

// What site.ini may name: the keys a shop needs are passed on, TLS for a
// server elsewhere unless the address says otherwise, and anything else is
// refused by name (a password above all, without echoing it).
struct AddressCase : NamedCase {
  const char* address;
  const char* described;  // empty: refused
  const char* because;    // part of the reason
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, IsTakenOrRefusedByName) {
  const AddressCase& c = GetParam();
  QString error;
  const auto where = ParseHistoryAddress(QString::fromLatin1(c.address), &error);
  EXPECT_EQ(where ? where->Describe() : QString(), QString::fromLatin1(c.described));
  EXPECT_TRUE(error.contains(QString::fromLatin1(c.because))) << error.toStdString();
  EXPECT_FALSE(error.contains(QStringLiteral("secret")));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressTest,
    ::testing::Values(
        AddressCase{"ElsewhereGetsTls", "postgresql://tech@bench-db:5433/history", "postgresql://tech@bench-db:5433/history?sslmode=require", ""},
        AddressCase{"ThisMachineAsItIs", "postgresql://tech@127.0.0.1/history", "postgresql://tech@127.0.0.1:5432/history", ""},
        AddressCase{"TheShopsKeys",
                    "postgresql://tech@db/history?sslmode=verify-full&sslrootcert=/etc/shop-ca.pem&application_name=bench-2&connect_timeout=5",
                    "postgresql://tech@db:5432/history?application_name=bench-2&connect_timeout=5&sslmode=verify-full&"
                    "sslrootcert=/etc/shop-ca.pem",
                    ""},
        AddressCase{"APasswordBeforeTheHost", "postgresql://tech:secret@db/history", "", "~/.pgpass"},
        AddressCase{"APasswordInTheQuery", "postgresql://tech@db/history?password=secret", "", "~/.pgpass"},
        AddressCase{"AnotherKey", "postgresql://tech@db/history?host=elsewhere", "", "\"host\""},
        AddressCase{"AnUnknownSslMode", "postgresql://tech@db/history?sslmode=sometimes", "", "sslmode \"sometimes\""}),
    CaseName());

// A spreadsheet opening the export runs no cell as a formula.
TEST(RecordsCsvTest, CellsThatLookLikeFormulasStayText) {
  const std::pair<const char*, const char*> cells[] = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""}, {"+1", "\"'+1\""}, {"-2", "\"'-2\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""}, {"Done - 3 blocks", "\"Done - 3 blocks\""}};
  for (const auto& [message, cell] : cells) {
    ServiceRecord r;
    r.message = QString::fromLatin1(message);
    r.id = QStringLiteral("id");
    const QByteArray row = RecordsCsv({r}).split('\n')[1];
    EXPECT_TRUE(row.contains(QByteArray(",") + cell + ",\"id\"")) << row.toStdString();
  }
}

// The user of a record is the account the program runs as; a name from the
// environment is kept beside it, never instead of it.
TEST(RecordUserTest, TheAccountComesFromTheSystem) {
  QProcess id;
  id.start(QStringLiteral("id"), {QStringLiteral("-un")});
  ASSERT_TRUE(id.waitForFinished(5000));
  const QString account = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
  const QByteArray saved[] = {qgetenv("USER"), qgetenv("LOGNAME"), qgetenv("USERNAME")};
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) qunsetenv(name);
  EXPECT_EQ(CommonRecordFields().user, account);
  qputenv("USER", "someone-else");
  EXPECT_EQ(CommonRecordFields().user, account + QStringLiteral(" (someone-else)"));
  qputenv("USER", account.toLocal8Bit());
  EXPECT_EQ(CommonRecordFields().user, account);
  int i = 0;
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
    if (!saved[i].isNull()) qputenv(name, saved[i]);
    else qunsetenv(name);
    ++i;
  }
}

// On a shared workstation, under a umask that lets the group write: the data
// folder and every file that holds serial numbers are the user's alone.
TEST(HistoryFileModes, TheDataFolderAndItsRecordsAreTheUsersAlone) {
  const mode_t umask = ::umask(002);
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  const HistoryPlace place = HistoryPlaceOf(*t.program);
  EXPECT_EQ(StoreRecords(place, {Record(1)}, kShortBusyMs), QString());
  QString error;
  EXPECT_TRUE(FallbackFile(place.fallbackFile).Append({Record(2)}, &error));
  ::umask(umask);
  const std::pair<QString, int> modes[] = {{t.program->dataFolder, 0700},
                                           {place.local.path, 0600},
                                           {place.fallbackFile, 0600},
                                           {t.program->log.FilePath(), 0600}};
  for (const auto& [path, mode] : modes) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    EXPECT_EQ(info.st_mode & 0777, mode) << path.toStdString();
  }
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
  // All that went over one connection, opened again once after the restart.
  EXPECT_EQ(server.Query(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' "
                                        "AND pid <> pg_backend_pid()")),
            QStringLiteral("1"));
}

// A shared database that holds its writers up, or a server that takes the
// connection and never answers: the action's record is kept on this
// workstation in bounded time, and goes on once the server answers again.
TEST_F(HistoryStoreTest, AStalledSharedDatabaseHoldsNothingUp) {
  PgServer server;
  if (!server.Missing().isEmpty()) GTEST_SKIP() << server.Missing().toStdString();
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  const ServiceRecord a = Record(1);
  ASSERT_EQ(StoreRecords(Place(server.Address()), {a}, kShortBusyMs), QString());

  const SilentListener silent;
  const struct {
    const char* name;
    QString address;
    std::function<void()> hold;  // runs while the record is stored
    int limitMs;                 // worked out from the time limits
  } cases[] = {
      // The server's lock time-out ends the insert's wait.
      {"a table lock held", server.Address(),
       [&] {
         server.Hold(QStringLiteral("LOCK TABLE service_record IN ACCESS EXCLUSIVE MODE"), [&] {
           const ServiceRecord b = Record(2);
           const QString notice = StoreRecords(Place(server.Address()), {b}, kShortBusyMs);
           EXPECT_TRUE(notice.contains(QStringLiteral("kept on this computer"))) << notice.toStdString();
         });
       },
       HistoryDatabase::kLockTimeoutMs + 1000},
      // The connection's time-out ends the wait for an answer.
      {"a server that never answers", silent.Address(),
       [&] {
         const QString notice = StoreRecords(Place(silent.Address()), {Record(3)}, kShortBusyMs);
         EXPECT_TRUE(notice.contains(QStringLiteral("kept on this computer"))) << notice.toStdString();
       },
       HistoryDatabase::kConnectTimeoutS * 1000 + 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QElapsedTimer timer;
    timer.start();
    c.hold();
    EXPECT_LT(timer.elapsed(), c.limitMs);
  }
  // Waiting here: the one of the held lock and the one of the silent server.
  QVector<ServiceRecord> waiting;
  HistoryDatabase local(Place().local);
  ASSERT_TRUE(local.Open());
  ASSERT_TRUE(local.Select(waiting, true));
  EXPECT_EQ(waiting.size(), 2);
  // The lock released, the next action sends what waited (both servers'
  // records go to the one that answers).
  ASSERT_EQ(StoreRecords(Place(server.Address()), {Record(4)}, kShortBusyMs), QString());
  EXPECT_EQ(Read(server.Address()).size(), 4);
}

// The address's settings reach the connection: a server without TLS is not
// used when the address asks for it.
TEST_F(HistoryStoreTest, TheAddressSslModeIsHeld) {
  PgServer server;
  if (!server.Missing().isEmpty()) GTEST_SKIP() << server.Missing().toStdString();
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  const QString notice = StoreRecords(Place(server.Address() + QStringLiteral("?sslmode=require")), {Record(1)}, kShortBusyMs);
  EXPECT_TRUE(notice.contains(QStringLiteral("SSL"))) << notice.toStdString();
}

// A schema-1 shared database brought up to date: the server's notice about
// the table that is already there goes to the debug log's lines.
TEST_F(HistoryStoreTest, TheServersNoticesGoToTheLog) {
  PgServer server;
  if (!server.Missing().isEmpty()) GTEST_SKIP() << server.Missing().toStdString();
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  server.Query(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
  server.Query(QStringLiteral("INSERT INTO schema_version VALUES (1)"));
  server.Query(QStringLiteral("CREATE TABLE service_record (id TEXT PRIMARY KEY, time TEXT NOT NULL, time_utc TEXT NOT "
                              "NULL, workstation TEXT, user_name TEXT, action TEXT, product TEXT, product_type INTEGER, "
                              "serial INTEGER, host_serial INTEGER, version_before TEXT, version_after TEXT, package "
                              "TEXT, package_sha256 TEXT, files TEXT, result TEXT, message TEXT, program TEXT)"));
  QStringList notices;
  ASSERT_EQ(StoreRecords(Place(server.Address()), {Record(1)}, kShortBusyMs, &notices), QString());
  EXPECT_TRUE(notices.join(QLatin1Char('\n')).contains(QStringLiteral("\"schema_version\" already exists")))
      << notices.join(QLatin1Char('\n')).toStdString();
}

// What recording adds to an action: the store of one action's records (a
// host and a bus device), over the process's one connection on PostgreSQL.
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
