// The service history's database: an SQLite file (one workstation) or a
// PostgreSQL server (a shop's shared history), with the same schema on both,
// brought up to date by numbered migrations when it is opened. Every value
// goes in as a bound parameter. One object is one connection, used on the
// thread that made it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "history/ServiceRecord.h"

namespace orvane {

struct HistoryLocation {
  enum class Kind { Sqlite, Postgres };
  Kind kind = Kind::Sqlite;
  QString path;  // SQLite
  QString host;  // PostgreSQL
  int port = 5432;
  QString user;
  QString database;

  // For the log and the user: the file, or user@host:port/database.
  QString Describe() const;
};

// "postgresql://USER@HOST:PORT/DBNAME". The password is never taken from
// here: libpq finds it in PGPASSWORD or the password file. Nothing (with the
// reason) when the text is no such address or carries a password.
std::optional<HistoryLocation> ParseHistoryAddress(const QString& text, QString* error);

class HistoryDatabase {
 public:
  // The schema this program writes; a database of a higher one is left alone.
  static constexpr int kSchemaVersion = 2;
  // How long a writer waits for another one to finish with the SQLite file.
  static constexpr int kBusyTimeoutMs = 2000;
  // How long a PostgreSQL server may take to answer a connection.
  static constexpr int kConnectTimeoutS = 3;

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
};

}  // namespace orvane
