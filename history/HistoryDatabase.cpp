/*
 * Implements the history database over Qt SQL, with one named connection per object that each
 * method looks up by name, so Open must run first and on the thread that uses the object. Open
 * registers an SQLite or PostgreSQL connection and then runs Migrate, which brings the schema up
 * to the last numbered migration inside a write transaction. Each writer goes through BeginWrite,
 * runs its statements, then issues COMMIT, or ROLLBACK on failure. Failures land in error_ through
 * Fail, prefixed with the location. PostgreSQL notices go to a thread-local list, and the socket
 * is kept so that Cut can break a stuck connection from another thread.
 */
#include "history/HistoryDatabase.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>
#include <libpq-fe.h>
#include <sys/socket.h>

namespace orvane {

namespace {

// Migration n (1-based) takes a database from schema n-1 to n. Never change
// one that has shipped: add the next.
const QVector<QStringList>& Migrations() {
  // Built once on first call. Entry n-1 holds the statements of migration n, and the number of
  // entries is the newest schema Migrate aims for.
  static const QVector<QStringList> migrations = {
      // 1: the records.
      {QStringLiteral("CREATE TABLE service_record (id TEXT PRIMARY KEY, time TEXT NOT NULL, time_utc TEXT NOT NULL, "
                      "workstation TEXT, user_name TEXT, action TEXT, product TEXT, product_type INTEGER, serial "
                      "INTEGER, host_serial INTEGER, version_before TEXT, version_after TEXT, package TEXT, "
                      "package_sha256 TEXT, files TEXT, result TEXT, message TEXT, program TEXT)")},
      // 2: records kept on a workstation until the shared database takes
      // them; the order the history is read in.
      {QStringLiteral("ALTER TABLE service_record ADD COLUMN pending INTEGER NOT NULL DEFAULT 0"),
       QStringLiteral("CREATE INDEX service_record_time ON service_record (time_utc)")},
      // 3: the uploads being programmed, so that another workstation can say
      // where an unfinished one was started.
      {QStringLiteral("CREATE TABLE IF NOT EXISTS upload_mark (id TEXT PRIMARY KEY, product_type INTEGER NOT NULL, "
                      "serial INTEGER NOT NULL, workstation TEXT NOT NULL, firmware TEXT, started TEXT NOT NULL, "
                      "started_utc TEXT NOT NULL, ended INTEGER NOT NULL DEFAULT 0)"),
       QStringLiteral("CREATE INDEX IF NOT EXISTS upload_mark_instrument ON upload_mark (product_type, serial, "
                      "started_utc)")},
  };
  return migrations;
}

// Serialises the first use of a shared database by several workstations.
constexpr int kMigrationLockKey = 0x4f52564e;
// SQLITE_BUSY, as the driver reports it.
constexpr const char* kSqliteBusy = "5";

// The order that Insert binds values in and Select reads them back in. Insert appends time_utc and
// pending after these columns.
const QString kColumns = QStringLiteral(
    "id, time, workstation, user_name, action, product, product_type, serial, host_serial, version_before, "
    "version_after, package, package_sha256, files, result, message, program");

// thread_local, so each thread's connections report into the list that thread set. With nullptr,
// notices are dropped.
thread_local QStringList* noticeLines = nullptr;

// libpq's notice processor for this process's PostgreSQL connections. trimmed removes surrounding
// whitespace, such as a trailing newline.
void CollectNotice(void*, const char* message) {
  if (noticeLines) noticeLines->append(QStringLiteral("Service history server: ") + QString::fromUtf8(message).trimmed());
}

// The driver's libpq connection; nullptr for SQLite or before it is open.
PGconn* PgConnection(const QSqlDatabase& db) {
  // The QPSQL driver's handle holds a PGconn*; the metatype is checked for a pointer before data()
  // is read as one.
  if (db.driverName() != QLatin1String("QPSQL") || !db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || !handle.metaType().flags().testFlag(QMetaType::IsPointer)) return nullptr;
  return *static_cast<PGconn* const*>(handle.data());
}

// A single zone and fixed-width milliseconds make text order equal time order, which the ORDER BY
// time_utc / started_utc queries rely on whatever a record's own offset.
QString UtcKey(const QDateTime& time) {
  return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

}  // namespace

QString HistoryLocation::Describe() const {
  if (kind == Kind::Sqlite) return path;
  QStringList query;
  for (auto it = options.begin(); it != options.end(); ++it) query.append(it.key() + QLatin1Char('=') + it.value());
  return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database) +
         (query.isEmpty() ? QString() : QLatin1Char('?') + query.join(QLatin1Char('&')));
}

// The checks run in order and the first failure's reason is kept; error is written only when it is
// non-null.
std::optional<HistoryLocation> ParseHistoryAddress(const QString& text, QString* error) {
  const QUrl url(text, QUrl::StrictMode);
  // Drops the leading '/'. A path like "/a/b" becomes "a/b" and is refused below.
  const QString database = url.path().mid(1);
  const QUrlQuery query(url);
  static const QStringList kKeys = {QStringLiteral("sslmode"), QStringLiteral("sslrootcert"),
                                    QStringLiteral("connect_timeout"), QStringLiteral("application_name")};
  static const QStringList kSslModes = {QStringLiteral("disable"), QStringLiteral("allow"),   QStringLiteral("prefer"),
                                        QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
  QString why;
  HistoryLocation where;
  if (!url.isValid() || (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
    why = QStringLiteral("it is not a postgresql:// address");
  else if (!url.password().isEmpty() || query.hasQueryItem(QStringLiteral("password")))
    why = QStringLiteral("it holds a password; keep the password in the PostgreSQL password file (~/.pgpass)");
  else if (url.host().isEmpty() || url.userName().isEmpty() || database.isEmpty() || database.contains(QLatin1Char('/')))
    why = QStringLiteral("it must read postgresql://USER@HOST:PORT/DBNAME");
  // Once a reason is set the loop ends, so an earlier failure is not overwritten. Only the
  // accepted keys reach where.options.
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (!why.isEmpty()) break;
    // Values holding ';' or '\'' are refused because Open joins the settings as key='value'
    // separated by ';'.
    if (!kKeys.contains(key))
      why = QStringLiteral("it sets \"") + key + QStringLiteral("\", which this program does not pass on (it takes ") +
            kKeys.join(QStringLiteral(", ")) + QLatin1Char(')');
    else if (value.isEmpty() || value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('\'')) ||
             (key == QLatin1String("sslmode") && !kSslModes.contains(value)) ||
             (key == QLatin1String("connect_timeout") && value.toInt() <= 0))
      why = QStringLiteral("its ") + key + QStringLiteral(" \"") + value + QStringLiteral("\" is not valid");
    else
      where.options[key] = value;
  }
  if (!why.isEmpty()) {
    if (error) *error = why;
    return std::nullopt;
  }
  where.kind = HistoryLocation::Kind::Postgres;
  where.host = url.host();
  where.port = url.port(5432);
  where.user = url.userName();
  where.database = database;
  // A password and the records cross the network only encrypted, unless the
  // shop says otherwise.
  const bool local = where.host == QLatin1String("localhost") || where.host == QLatin1String("::1") ||
                     where.host.startsWith(QLatin1String("127."));
  if (!local && !where.options.contains(QStringLiteral("sslmode"))) where.options[QStringLiteral("sslmode")] = QStringLiteral("require");
  return where;
}

// A fresh UUID gives each object its own Qt connection name, so two objects never share a
// connection. Nothing is opened until Open.
HistoryDatabase::HistoryDatabase(const HistoryLocation& where, int busyTimeoutMs)
    : where_(where),
      busyTimeoutMs_(busyTimeoutMs),
      connection_(QStringLiteral("orvane-history-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// Sets only the calling thread's pointer. The caller keeps the list alive until it sets nullptr
// again.
void HistoryDatabase::CollectNotices(QStringList* lines) { noticeLines = lines; }

// database(..., false) does not open anything. For SQLite, or with no PGconn, this is false.
bool HistoryDatabase::Broken() const {
  PGconn* connection = PgConnection(QSqlDatabase::database(connection_, false));
  return connection && PQstatus(connection) != CONNECTION_OK;
}

// Reads the atomic socket, so it can run from any thread. Shutting down both directions makes a
// libpq call blocked on the socket fail; -1 means there is nothing to cut.
void HistoryDatabase::Cut() {
  const int socket = socket_.load();
  if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

// The socket is cleared first, so a Cut arriving during teardown finds none.
HistoryDatabase::~HistoryDatabase() {
  socket_ = -1;
  {
    // The scope ends this QSqlDatabase copy before removeDatabase; Qt warns when a connection is
    // removed while a copy still exists.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

// Always returns false, so callers can write "return Fail(...)". Example: "hist: cannot connect:
// <driver text>".
bool HistoryDatabase::Fail(const QString& what, const QString& why) {
  error_ = where_.Describe() + QStringLiteral(": ") + what + QStringLiteral(": ") + why;
  return false;
}

bool HistoryDatabase::Exec(const QString& statement) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  if (query.exec(statement)) return true;
  return Fail(statement.section(QLatin1Char(' '), 0, 1), query.lastError().text());
}

// On SQLite, BEGIN IMMEDIATE takes the write lock at the start, so the transaction's later writes
// do not meet a busy file halfway. Only native code 5 is retried.
bool HistoryDatabase::BeginWrite() {
  if (where_.kind != HistoryLocation::Kind::Sqlite) return Exec(QStringLiteral("BEGIN"));
  // SQLite's busy handler stands aside where waiting could deadlock or while
  // another copy rebuilds the journal's index, and answers "database is
  // locked" at once: that is tried again until the busy time-out has passed.
  const QDeadlineTimer deadline(busyTimeoutMs_);
  for (;;) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (query.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
    const QSqlError error = query.lastError();
    if (error.nativeErrorCode() != QLatin1String(kSqliteBusy) || deadline.hasExpired())
      return Fail(QStringLiteral("BEGIN IMMEDIATE"), error.text());
    // A random 5–24 ms pause (bounded(20) yields 0–19) keeps competing writers from retrying in
    // step.
    QThread::msleep(5 + QRandomGenerator::global()->bounded(20));
  }
}

bool HistoryDatabase::Open() {
  const bool sqlite = where_.kind == HistoryLocation::Kind::Sqlite;
  QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), connection_);
  if (!db.isValid()) return Fail(QStringLiteral("no database driver"), db.lastError().text());
  if (sqlite) {
    // SQLite makes its files readable by all; an empty file is a database
    // to it, and its journal files take this one's mode.
    if (!QFileInfo::exists(where_.path)) {
      // NewOnly creates the file with owner-only permissions. If another process made it first,
      // open fails but the file exists, and Open carries on.
      QFile file(where_.path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
          !QFileInfo::exists(where_.path))
        return Fail(QStringLiteral("cannot create the file"), file.errorString());
    }
    db.setDatabaseName(where_.path);
    // SQLite waits this long on its own for a lock; BeginWrite covers the cases where it answers
    // at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(busyTimeoutMs_));
  } else {
    db.setHostName(where_.host);
    db.setPort(where_.port);
    db.setUserName(where_.user);
    db.setDatabaseName(where_.database);
    // Every statement and every wait for a lock ends in time on the server;
    // the history thread cuts a connection whose server does not answer.
    QMap<QString, QString> options = where_.options;
    // The address's connect_timeout wins; otherwise kConnectTimeoutS (3 s) applies.
    if (!options.contains(QStringLiteral("connect_timeout")))
      options[QStringLiteral("connect_timeout")] = QString::number(kConnectTimeoutS);
    // Sent as server settings at connect, e.g. "-c statement_timeout=5000 -c lock_timeout=3000".
    // The spaces are why every value is quoted below.
    options[QStringLiteral("options")] =
        QStringLiteral("-c statement_timeout=%1 -c lock_timeout=%2").arg(kStatementTimeoutMs).arg(kLockTimeoutMs);
    QStringList settings;
    // Each setting becomes key='value' with backslashes doubled, and the settings are joined with
    // ';'.
    for (auto it = options.begin(); it != options.end(); ++it)
      settings.append(it.key() + QStringLiteral("='") + QString(it.value()).replace(QLatin1Char('\\'), QStringLiteral("\\\\")) +
                      QLatin1Char('\''));
    db.setConnectOptions(settings.join(QLatin1Char(';')));
  }
  if (!db.open()) return Fail(QStringLiteral("cannot connect"), db.lastError().text());
  if (!sqlite) {
    // Set up only after a successful open, when the driver's PGconn exists: notices go to
    // CollectNotice, and the socket is stored for Cut.
    if (PGconn* connection = PgConnection(db)) {
      PQsetNoticeProcessor(connection, &CollectNotice, nullptr);
      socket_ = PQsocket(connection);
    }
  }
  // Readers never wait for the writer, and sixteen writers queue up.
  if (sqlite && !Exec(QStringLiteral("PRAGMA journal_mode=WAL"))) return false;
  // Runs after WAL is set, so migration writes already go through the WAL journal.
  return Migrate();
}

// Brings the database to schema Migrations().size(). Another copy may migrate at the same moment,
// so the version is read again after locking.
bool HistoryDatabase::Migrate() {
  const bool sqlite = where_.kind == HistoryLocation::Kind::Sqlite;
  const int newest = Migrations().size();
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  // Gives -1 when schema_version is missing or cannot be read, and 0 when it is empty (MAX gives
  // NULL).
  auto schema = [&db]() -> int {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !query.next()) return -1;
    return query.value(0).toInt();
  };
  // The usual case, without taking the write lock.
  int version = schema();
  if (version == newest) return true;
  // Only a database that is not at the newest schema takes the write lock.
  if (!BeginWrite()) return false;
  // Passes its argument through, so "return rollBack(Fail(...))" keeps Fail's message. The
  // ROLLBACK's own error is ignored.
  auto rollBack = [this](bool result) {
    QSqlQuery(QSqlDatabase::database(connection_, false)).exec(QStringLiteral("ROLLBACK"));
    return result;
  };
  // This transaction-scoped advisory lock is held until COMMIT or ROLLBACK. A second workstation
  // waits here and then sees the version the first one wrote.
  if (!sqlite && !Exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kMigrationLockKey))) return rollBack(false);
  if (!Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
    return rollBack(false);
  // Both -1 and 0 become 0, which runs every migration from the first.
  version = std::max(schema(), 0);
  // A database already past this program's migrations, e.g. at 4 when three exist, is left
  // untouched.
  if (version > newest)
    return rollBack(Fail(QStringLiteral("schema version ") + QString::number(version),
                         QStringLiteral("made by a newer program; this one knows versions up to ") +
                             QString::number(newest)));
  // From version 1, for example, this runs migrations 2 and 3 in order; any failing statement
  // undoes the whole transaction.
  for (int next = version + 1; next <= newest; ++next) {
    for (const QString& statement : Migrations()[next - 1])
      if (!Exec(statement)) return rollBack(false);
  }
  // Version 0 means the table had no row, so one is inserted; otherwise the single row is updated.
  if (version < newest) {
    QSqlQuery query(db);
    query.prepare(version == 0 ? QStringLiteral("INSERT INTO schema_version (version) VALUES (?)")
                               : QStringLiteral("UPDATE schema_version SET version = ?"));
    query.addBindValue(newest);
    if (!query.exec()) return rollBack(Fail(QStringLiteral("schema version"), query.lastError().text()));
  }
  // When COMMIT fails, the transaction is rolled back and Exec's error is kept.
  return Exec(QStringLiteral("COMMIT")) || rollBack(false);
}

// The 19 placeholders are the 17 kColumns plus time_utc and pending. ON CONFLICT (id) DO NOTHING
// leaves a record already stored unchanged.
bool HistoryDatabase::Insert(const QVector<ServiceRecord>& records, bool pending) {
  if (records.isEmpty()) return true;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!BeginWrite()) return false;
  QSqlQuery query(db);
  query.prepare(QStringLiteral("INSERT INTO service_record (") + kColumns +
                QStringLiteral(", time_utc, pending) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?) ON CONFLICT (id) DO NOTHING"));
  for (const ServiceRecord& r : records) {
    // files is stored as compact JSON array text, which Select parses back.
    const QVariantList values = {
        r.id, RecordTimeText(r.time), r.workstation, r.user, r.action, r.product, r.productType, r.serial,
        r.hostSerial, r.versionBefore, r.versionAfter, r.package, r.packageSha256,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(r.files)).toJson(QJsonDocument::Compact)),
        r.result, r.message, r.program, UtcKey(r.time), pending ? 1 : 0};
    for (const QVariant& value : values) query.addBindValue(value);
    if (!query.exec()) {
      const QString why = query.lastError().text();
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      return Fail(QStringLiteral("cannot add a record"), why);
    }
  }
  // A failed COMMIT is rolled back, so no transaction stays open on the connection.
  if (Exec(QStringLiteral("COMMIT"))) return true;
  QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
  return false;
}

// Ties on time_utc are broken by id, so the order is stable. records is cleared only after the
// query succeeds, so on failure the caller's vector is left alone.
bool HistoryDatabase::Select(QVector<ServiceRecord>& records, bool pendingOnly) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM service_record") +
                (pendingOnly ? QStringLiteral(" WHERE pending = ?") : QString()) +
                QStringLiteral(" ORDER BY time_utc DESC, id DESC"));
  if (pendingOnly) query.addBindValue(1);
  if (!query.exec()) return Fail(QStringLiteral("cannot read the records"), query.lastError().text());
  records.clear();
  while (query.next()) {
    ServiceRecord r;
    int c = 0;
    r.id = query.value(c++).toString();
    // c follows kColumns' order. A time that does not parse as ISO with milliseconds gives an
    // invalid QDateTime.
    r.time = QDateTime::fromString(query.value(c++).toString(), Qt::ISODateWithMs);
    r.workstation = query.value(c++).toString();
    r.user = query.value(c++).toString();
    r.action = query.value(c++).toString();
    r.product = query.value(c++).toString();
    r.productType = query.value(c++).toInt();
    r.serial = query.value(c++).toInt();
    r.hostSerial = query.value(c++).toInt();
    r.versionBefore = query.value(c++).toString();
    r.versionAfter = query.value(c++).toString();
    r.package = query.value(c++).toString();
    r.packageSha256 = query.value(c++).toString();
    // Text that is not a JSON array parses to an empty array, which gives no files.
    for (const QJsonValue& file : QJsonDocument::fromJson(query.value(c++).toString().toUtf8()).array())
      r.files.append(file.toString());
    r.result = query.value(c++).toString();
    r.message = query.value(c++).toString();
    r.program = query.value(c++).toString();
    records.append(r);
  }
  return true;
}

// All ids are updated in one transaction. An id that is not stored matches no row and is no error.
bool HistoryDatabase::MarkSent(const QStringList& ids) {
  if (ids.isEmpty()) return true;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!BeginWrite()) return false;
  QSqlQuery query(db);
  query.prepare(QStringLiteral("UPDATE service_record SET pending = 0 WHERE id = ?"));
  for (const QString& id : ids) {
    query.addBindValue(id);
    if (!query.exec()) {
      const QString why = query.lastError().text();
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      return Fail(QStringLiteral("cannot mark records as sent"), why);
    }
  }
  return Exec(QStringLiteral("COMMIT"));
}

// Every call adds a new row under a fresh UUID, so marks are never merged.
bool HistoryDatabase::InsertUploadMark(const UploadMark& mark) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!BeginWrite()) return false;
  QSqlQuery query(db);
  query.prepare(QStringLiteral("INSERT INTO upload_mark (id, product_type, serial, workstation, firmware, started, "
                               "started_utc, ended) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  for (const QVariant& value : QVariantList{QUuid::createUuid().toString(QUuid::WithoutBraces), mark.productType,
                                            mark.serial, mark.workstation, mark.firmware, RecordTimeText(mark.started),
                                            UtcKey(mark.started), mark.ended ? 1 : 0})
    query.addBindValue(value);
  if (!query.exec()) {
    const QString why = query.lastError().text();
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return Fail(QStringLiteral("cannot note an upload"), why);
  }
  return Exec(QStringLiteral("COMMIT"));
}

// A single statement, so it needs no explicit transaction. It closes every open mark of that
// instrument made by that workstation.
bool HistoryDatabase::EndUploadMarks(int productType, int serial, const QString& workstation) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.prepare(QStringLiteral("UPDATE upload_mark SET ended = 1 WHERE product_type = ? AND serial = ? AND "
                               "workstation = ? AND ended = 0"));
  for (const QVariant& value : QVariantList{productType, serial, workstation}) query.addBindValue(value);
  if (query.exec()) return true;
  return Fail(QStringLiteral("cannot note the end of an upload"), query.lastError().text());
}

// On equal started_utc, an ended mark sorts first. When there is no mark, mark is nullopt and the
// result is true; on failure mark is untouched.
bool HistoryDatabase::LatestUploadMark(int productType, int serial, std::optional<UploadMark>& mark) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT workstation, firmware, started, ended FROM upload_mark WHERE product_type = ? "
                               "AND serial = ? ORDER BY started_utc DESC, ended DESC LIMIT 1"));
  query.addBindValue(productType);
  query.addBindValue(serial);
  if (!query.exec()) return Fail(QStringLiteral("cannot read the uploads"), query.lastError().text());
  mark.reset();
  if (!query.next()) return true;
  mark = UploadMark{productType,
                    serial,
                    query.value(0).toString(),
                    query.value(1).toString(),
                    QDateTime::fromString(query.value(2).toString(), Qt::ISODateWithMs),
                    query.value(3).toInt() != 0};
  return true;
}

}  // namespace orvane
