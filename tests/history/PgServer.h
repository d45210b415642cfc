// A throw-away PostgreSQL server for one test: a cluster made by initdb in a
// temporary folder, listening on a free port of the loopback address only,
// with trust authentication, stopped and removed when the object goes. As
// root (CI) it runs as the "postgres" system user, since the server refuses
// to run as root.
#pragma once

#include <QString>
#include <QTemporaryDir>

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

}  // namespace orvane::test
