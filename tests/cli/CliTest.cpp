#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct CliRun {
  int exitCode;
  QString out;
  QString err;
};

CliRun Cli(const QStringList& args) {
  QTemporaryDir appData;
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("APPDATA"), appData.path());
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(ORVANE_CLI), args);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(20000));
  return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(OrvaneCli, CrcPrintsTheToolsAnswer) {
  const CliRun run = Cli({QStringLiteral("crc"), QStringLiteral("61 62"), QStringLiteral("63,")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("CRC: \n7908 (dec)\n1EE4 (hex)\nLength: 6\n\n"
                                              "This CRC portends tremendous distress in your near future")))
      << run.out.toStdString();
}

TEST(OrvaneCli, HelpAndUsageErrors) {
  const CliRun help = Cli({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains(QStringLiteral("crc HEX...")));
  EXPECT_EQ(Cli({}).exitCode, 2);
  const CliRun unknown = Cli({QStringLiteral("frobnicate")});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("unknown command 'frobnicate'")));
}

}  // namespace
