// Runs orvane-cli as its own process with a data folder of its own, the
// given answers on standard input and standard input then ended.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace orvane::test {

struct CliRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Long enough for a backup over a dead line; a command that hangs fails.
constexpr int kCliDeadlineMs = 90000;

// runAs, when given, is a command that runs orvane-cli as another user.
inline CliRun Cli(const QString& appData, const QStringList& args, const QByteArray& typed = {},
                  const QStringList& runAs = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("APPDATA"), appData);
  process.setProcessEnvironment(env);
  if (runAs.isEmpty())
    process.start(QStringLiteral(ORVANE_CLI), args);
  else
    process.start(runAs.first(), runAs.mid(1) + QStringList{QStringLiteral(ORVANE_CLI)} + args);
  process.write(typed);
  process.closeWriteChannel();
  const bool finished = process.waitForFinished(kCliDeadlineMs);
  EXPECT_TRUE(finished) << "orvane-cli " << args.join(QLatin1Char(' ')).toStdString() << " did not end";
  if (!finished) {
    process.kill();
    process.waitForFinished();
  }
  return {finished ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

}  // namespace orvane::test
