/*
 * Runs a throwaway PostgreSQL server for the history tests, using initdb and pg_ctl from the
 * newest installed version, and gives tests ways to reach it. The constructor finds those programs
 * and stores in missing_ any reason the server cannot run. Start creates the data folder and picks
 * a port, each only once, then starts the server. Stop, which the destructor also calls, acts only
 * after Start has succeeded. Query and Hold each open their own connection as kUser, and
 * SilentListener and FreePort supply loopback ports.
 */
#include "history/PgServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pwd.h>

namespace orvane::test {

namespace {

constexpr int kInitTimeoutMs = 60000;
constexpr int kStartTimeoutMs = 30000;
const QString kUser = QStringLiteral("orvane");

// The newest installed server's programs.
QString ServerBin() {
  QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  // Sorts version folders by number, highest first, so "16" comes before "9"; a name that is not a
  // number counts as 0 and sorts last.
  std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
  for (const QString& version : versions) {
    const QString bin = QStringLiteral("/usr/lib/postgresql/") + version + QStringLiteral("/bin/");
    if (QFile::exists(bin + QStringLiteral("initdb")) && QFile::exists(bin + QStringLiteral("pg_ctl"))) return bin;
  }
  return {};
}

}  // namespace

// Binding to port 0 lets the system pick an unused loopback port, which is read back and released;
// the result is 0 if bind or getsockname fails, and the port stays free only until something else
// takes it.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

// Listens with a backlog of 64 but never accepts, so a client's connection completes in the kernel
// yet never gets a reply.
SilentListener::SilentListener() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket_, 64) == 0 &&
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { ::close(socket_); }

QString SilentListener::Address() const { return QStringLiteral("postgresql://tech@127.0.0.1:%1/history").arg(port_); }

PgServer::PgServer() : bin_(ServerBin()) {
  if (bin_.isEmpty()) missing_ = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (scripts/setup.sh installs it)");
  else if (::geteuid() == 0 && !::getpwnam("postgres"))
    missing_ = QStringLiteral("running as root, and there is no \"postgres\" user to run the server as");
}

PgServer::~PgServer() { Stop(); }

QString PgServer::Address() const {
  return QStringLiteral("postgresql://%1@127.0.0.1:%2/postgres").arg(kUser).arg(port_);
}

namespace {

// A connection of the test's own to the server, for as long as it runs.
template <typename Work>
QString WithConnection(int port, Work work) {
  // The connection name is fixed, so only one such connection can exist at a time; the inner scope
  // ends db before removeDatabase so no handle to the connection is still alive.
  const QString name = QStringLiteral("pg-server-test");
  QString first;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port);
    db.setUserName(kUser);
    db.setDatabaseName(QStringLiteral("postgres"));
    if (db.open()) first = work(db);
    else first = QStringLiteral("cannot connect: ") + db.lastError().text();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return first;
}

}  // namespace

QString PgServer::Query(const QString& statement) {
  return WithConnection(port_, [&](QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(statement)) return query.lastError().text();
    // Gives the first column of the first row, an empty string when there are no rows, or the
    // error text on failure, all as the same string type.
    return query.next() ? query.value(0).toString() : QString();
  });
}

// Keeps the statement's transaction open, and so any locks it took, while meanwhile runs; errors
// from all three statements are ignored.
void PgServer::Hold(const QString& statement, const std::function<void()>& meanwhile) {
  WithConnection(port_, [&](QSqlDatabase& db) {
    QSqlQuery query(db);
    query.exec(QStringLiteral("BEGIN"));
    query.exec(statement);
    meanwhile();
    query.exec(QStringLiteral("COMMIT"));
    return QString();
  });
}

bool PgServer::Run(const QStringList& command, QString* error, int timeoutMs) {
  QProcess process;
  QStringList arguments = command;
  QString program = bin_ + arguments.takeFirst();
  // As root, each server program runs as the postgres user, e.g. "runuser -u postgres --
  // <bin>initdb -D ...".
  if (::geteuid() == 0) {
    arguments.prepend(program);
    arguments = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + arguments;
    program = QStringLiteral("runuser");
  }
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
    return true;
  // A process that is still running after the timeout is killed and waited for before its output
  // is read into error.
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(kStartTimeoutMs);
  }
  *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
           QString::fromLocal8Bit(process.readAll()) + process.errorString();
  return false;
}

bool PgServer::Start(QString* error) {
  const QString data = dir_.path() + QStringLiteral("/data");
  if (::geteuid() == 0) {
    const passwd* postgres = ::getpwnam("postgres");
    // The folder must belong to postgres so that initdb, run through runuser, can create data
    // inside it.
    if (::chown(dir_.path().toLocal8Bit().constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
      *error = QStringLiteral("cannot hand the folder to the postgres user");
      return false;
    }
  }
  // initdb runs only when data is missing, and port_ is chosen only while it is 0, so a restart
  // reuses the cluster and keeps the same Address.
  if (!QFile::exists(data) &&
      !Run({QStringLiteral("initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"), kUser, QStringLiteral("-A"),
            QStringLiteral("trust"), QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8")},
           error, kInitTimeoutMs))
    return false;
  if (!port_) port_ = FreePort();
  // -k puts the server's Unix socket in the test folder; fsync=off gives up durability for speed.
  const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(port_).arg(dir_.path());
  if (!Run({QStringLiteral("pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-l"),
            dir_.path() + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"),
            QStringLiteral("start")},
           error, kStartTimeoutMs))
    return false;
  running_ = true;
  return true;
}

void PgServer::Stop() {
  if (!running_) return;
  QString error;
  // Immediate mode stops without a clean shutdown; a failure is ignored and running_ is cleared
  // either way.
  Run({QStringLiteral("pg_ctl"), QStringLiteral("-D"), dir_.path() + QStringLiteral("/data"), QStringLiteral("-m"),
       QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
      &error, kStartTimeoutMs);
  running_ = false;
}

}  // namespace orvane::test
