// A throw-away PostgreSQL server for one test: a cluster made by initdb in a
// temporary folder, listening on a free port of the loopback address only,
// with trust authentication, stopped and removed when the object goes. As
// root (CI) it runs as the "postgres" system user, since the server refuses
// to run as root.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace orvane::test {

class PgServer {
 public:
  PgServer();
  ~PgServer();
  // Empty when the server's programs are installed; else why not.
  const QString& Missing() const { return missing_; }
  bool Start(QString* error);
  void Stop();
  int Port() const { return port_; }
  // The address site.ini names it by.
  QString Address() const;
  // Runs a statement on a connection of its own; the first value it gave.
  QString Query(const QString& statement);
  // Runs meanwhile inside a transaction that ran statement (a lock taken,
  // for example), and ends the transaction after.
  void Hold(const QString& statement, const std::function<void()>& meanwhile);

 private:
  bool Run(const QStringList& command, QString* error, int timeoutMs);

  QString bin_;
  QString missing_;
  QTemporaryDir dir_;
  int port_ = 0;
  bool running_ = false;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreePort();

// A server that has stopped answering: connections to its port on
// 127.0.0.1 are taken in by the system and never hear a word.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const { return port_; }
  // The address site.ini would name it by.
  QString Address() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace orvane::test
