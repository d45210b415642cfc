// The service history's database: an SQLite file (one workstation) or a
// PostgreSQL server (a shop's shared history), with the same schema on both,
// brought up to date by numbered migrations when it is opened. Every value
// goes in as a bound parameter. One object is one connection, used on the
// thread that made it.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <optional>

#include "history/ServiceRecord.h"

namespace orvane {

// One upload's programming as a workstation noted it: started, and ended
// once every block was written. The instrument half-written by an upload
// that never ended is to be continued on that workstation, which holds the
// plan.
struct UploadMark {
  int productType = 0;
  int serial = 0;
  QString workstation;
  QString firmware;  // the package's file name
  QDateTime started;
  bool ended = false;
};

struct HistoryLocation {
  enum class Kind { Sqlite, Postgres };
  Kind kind = Kind::Sqlite;
  QString path;  // SQLite
  QString host;  // PostgreSQL
  int port = 5432;
  QString user;
  QString database;
  // The connection settings the address gave (sslmode, sslrootcert,
  // connect_timeout, application_name), as libpq takes them.
  QMap<QString, QString> options;

  // For the log and the user: the file, or user@host:port/database?options.
  QString Describe() const;
};

// "postgresql://USER@HOST:PORT/DBNAME[?KEY=VALUE&...]", with the keys a shop
// needs: sslmode, sslrootcert, connect_timeout, application_name. A server
// not on this machine is spoken to over TLS (sslmode=require) unless the
// address says otherwise. The password is never taken from here: libpq finds
// it in the password file (~/.pgpass). Nothing (with the reason) when the
// text is no such address, carries a password or another key.
std::optional<HistoryLocation> ParseHistoryAddress(const QString& text, QString* error);

class HistoryDatabase {
 public:
  // The schema this program writes; a database of a higher one is left alone.
  static constexpr int kSchemaVersion = 3;
  // How long a writer waits for another one to finish with the SQLite file.
  static constexpr int kBusyTimeoutMs = 2000;
  // How long a PostgreSQL server may take to answer a connection, to run a
  // statement, and a statement may wait for a lock another session holds.
  static constexpr int kConnectTimeoutS = 3;
  static constexpr int kStatementTimeoutMs = 5000;
  static constexpr int kLockTimeoutMs = 3000;

  // The server's notices on this thread's connections go into lines (for the
  // debug log) while it is set; they never reach the terminal.
  static void CollectNotices(QStringList* lines);

  explicit HistoryDatabase(const HistoryLocation& where, int busyTimeoutMs = kBusyTimeoutMs);
  ~HistoryDatabase();
  HistoryDatabase(const HistoryDatabase&) = delete;
  HistoryDatabase& operator=(const HistoryDatabase&) = delete;

  // Connects, creating the database's tables on first use and migrating an
  // older schema. False (see Error) when it cannot be used.
  bool Open();
  const QString& Error() const { return error_; }

  // Adds the records in one transaction; a record already there (same id)
  // is kept as it is. pending: still to be sent to the shared database.
  bool Insert(const QVector<ServiceRecord>& records, bool pending = false);
  // Every record, newest first (only those still to be sent, when pendingOnly).
  bool Select(QVector<ServiceRecord>& records, bool pendingOnly = false);
  bool MarkSent(const QStringList& ids);

  // The start of an upload's programming, and the end of every upload of
  // that instrument the workstation started.
  bool InsertUploadMark(const UploadMark& mark);
  bool EndUploadMarks(int productType, int serial, const QString& workstation);
  // The upload of that instrument started last, on any workstation; nothing
  // when there was none.
  bool LatestUploadMark(int productType, int serial, std::optional<UploadMark>& mark);

  // The PostgreSQL connection was lost (it is to be opened anew).
  bool Broken() const;

  // From any thread: breaks a PostgreSQL connection whose server stopped
  // answering, so the statement waiting on it fails at once.
  void Cut();

 private:
  bool Exec(const QString& statement);
  // Starts a write transaction, waiting up to the busy time-out for other copies.
  bool BeginWrite();
  bool Migrate();
  bool Fail(const QString& what, const QString& why);

  HistoryLocation where_;
  int busyTimeoutMs_;
  QString connection_;
  QString error_;
  std::atomic<int> socket_{-1};  // the PostgreSQL connection's, while open
};

}  // namespace orvane
