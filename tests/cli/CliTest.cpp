/*
 * Runs the orvane-cli program on fixed argument lists and checks its exit code and its standard
 * output and error text. Each run goes through the local Cli wrapper into test::Cli from CliRun.h,
 * which returns a CliRun with exitCode, out and err. By what these tests expect, 0 means success,
 * 1 means a command that started and then failed, and 2 means the command line was refused. The
 * tests cover help text, argument checks that must fail before any port is opened, product lookup,
 * and commands that end cleanly when standard input is empty.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CliRun.h"

namespace orvane::test {
namespace {

// Each run gets its own empty temporary app-data folder, which QTemporaryDir removes when the
// wrapper returns, so runs cannot see each other's files. With the default empty typed input, any
// question the command asks meets end of input at once.
CliRun Cli(const QStringList& args, const QByteArray& typed = {}) {
  QTemporaryDir appData;
  return test::Cli(appData.path(), args, typed);
}

TEST(OrvaneCli, CrcPrintsTheToolsAnswer) {
  // "61 62" and "63," go in as two separate arguments, and the whole multi-line report is matched
  // as one substring, line breaks included.
  const CliRun run = Cli({QStringLiteral("crc"), QStringLiteral("61 62"), QStringLiteral("63,")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("CRC: \n7908 (dec)\n1EE4 (hex)\nLength: 6\n\n"
                                              "This CRC portends tremendous distress in your near future")))
      << run.out.toStdString();
}

TEST(OrvaneCli, HelpAndUsageErrors) {
  const CliRun help = Cli({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains(QStringLiteral("crc ")));
  // No command at all is a usage error, the same exit code 2 as an unknown command.
  EXPECT_EQ(Cli({}).exitCode, 2);
  const CliRun unknown = Cli({QStringLiteral("frobnicate")});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("unknown command 'frobnicate'")));
  // Every listed command must answer its own --help with exit 0 and output that starts with a
  // usage line naming that command.
  for (const char* command : {"crc", "verify-package", "parse-datalog", "detect", "backup", "upload", "datamap", "ports",
                              "airspeed", "inclination"}) {
    const CliRun commandHelp = Cli({QString::fromLatin1(command), QStringLiteral("--help")});
    EXPECT_EQ(commandHelp.exitCode, 0) << command;
    EXPECT_TRUE(commandHelp.out.startsWith(QStringLiteral("Usage: orvane-cli ") + QString::fromLatin1(command)))
        << commandHelp.out.toStdString();
  }
  // The usage line writes an option as the list of options does (a build
  // without windows has no plot command).
  const CliRun plot = Cli({QStringLiteral("plot"), QStringLiteral("--help")});
  if (plot.exitCode == 0) {
    EXPECT_TRUE(plot.out.contains(QStringLiteral("[-x COLUMN]")) && plot.out.contains(QStringLiteral("-x <COLUMN>")));
    // A one-letter option must never be printed in the double-dash long form.
    EXPECT_FALSE(plot.out.contains(QStringLiteral("--x"))) << plot.out.toStdString();
  }
}

// A wrong command line is refused before anything is done, with a message
// that names the option and the value.
TEST(OrvaneCli, WrongArgumentsAreNamed) {
  QTemporaryDir scratch;
  const QString notFolder = scratch.filePath(QStringLiteral("file"));
  // Leaves an empty regular file at this path, so the --folder check meets a path that exists but
  // is not a directory.
  QFile(notFolder).open(QIODevice::WriteOnly);
  struct Case {
    QStringList args;
    const char* message;
  };
  // Each case pairs a command line with a substring its error output must contain. Ports must be
  // whole numbers from 1 to 99. A Vne of 600 kt is about 308.7 m/s, which is above the 255.9375
  // m/s limit. The five airspeed limits must run in non-decreasing order, so Vfe 40 below Vs1 50
  // is refused.
  const Case cases[] = {
      {{"detect", "--product", "EFIS-R4", "--port", "0"}, "--port '0' is out of range: it must be 1 to 99"},
      {{"detect", "--product", "EFIS-R4", "--port", "-1"}, "--port '-1' is out of range"},
      {{"backup", "--product", "EFIS-R4", "--port", "100"}, "--port '100' is out of range"},
      {{"backup", "--product", "EFIS-R4", "--port", "3x"}, "--port '3x' is not a whole number 1 to 99"},
      {{"backup", "--product", "EFIS-R4", "--port"}, "Missing value after '--port'"},
      {{"detect", "--product", "EFIS-R5"}, "unknown product 'EFIS-R5'; the products are: EFIS-R4 (16), EFIS-R4A / Autopilot (1)"},
      {{"verify-package", "x.efs", "--product", "2"}, "unknown product '2'"},
      {{"detect"}, "--product is required; the products are: EFIS-R4 (16)"},
      {{"detect", "--product", "EFIS-R4", "--folder", "/tmp"}, "Unknown option 'folder'"},
      {{"detect", "--product", "EFIS-R4", "now"}, "unexpected argument 'now'"},
      {{"backup", "--product", "EFIS-R4", "--folder", "/no/such/folder"}, "--folder '/no/such/folder': no such folder"},
      {{"backup", "--product", "EFIS-R4", "--folder", notFolder}, "': not a folder"},
      {{"backup", "--product", "EFIS-R4", "--folder", "/tmp", "--power-user"}, "--folder is not used with --power-user"},
      {{"verify-package", "--product", "16"}, "missing arguments: FILE"},
      {{"parse-datalog", "in.hex", "out.csv", "--version", "two"}, "--version 'two' is not a whole number"},
      {{"parse-datalog", "in.hex", "out.csv", "--start", "3"}, "--start and --blocks are for format versions 4 and above"},
      {{"airspeed", "--product", "EFIS-R4", "--set", "45,50,40,140,170", "--units", "kt"},
       "the limits must not decrease from Vso to Vne, but Vfe 40 is below Vs1 50"},
      {{"airspeed", "--product", "EFIS-R4", "--set", "45,50,85,140,600", "--units", "kt"},
       "Vne 600 kt is out of range: the EFIS holds 0 to 255.9375 meters/second"},
      {{"airspeed", "--product", "EFIS-R4", "--set", "-1,50,85,140,170", "--units", "ms"}, "Vso -1 ms is out of range"},
      {{"airspeed", "--product", "EFIS-R4", "--set", "45,50,85,140", "--units", "kt"}, "--set takes five limits"},
      {{"airspeed", "--product", "EFIS-R4", "--set", "45,50,fast,140,170", "--units", "kt"}, "Vfe 'fast' is not a number"},
      {{"airspeed", "--product", "EFIS-R4", "--set", "45,50,85,140,170", "--units", "knots"},
       "--units 'knots' is not kt, mph, kmh or ms"},
      {{"airspeed", "--product", "EFIS-R4", "--units", "kt"}, "--set and --units go together"},
      {{"inclination", "--product", "EFIS-R4", "--set", "200"},
       "A magnetic inclination of 200 degrees cannot be sent: an inclination lies between -90 and +90 degrees."},
      {{"inclination", "--product", "EFIS-R4", "--set", "north"}, "--set 'north' is not a number"},
  };
  // Besides exit code 2 and the message, every refusal must point to that command's own --help. It
  // must also never print the "Connected?" banner that detect prints when it starts talking to an
  // instrument.
  for (const Case& c : cases) {
    const CliRun run = Cli(c.args);
    const std::string args = c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, 2) << args;
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << args << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Try 'orvane-cli ") + c.args.first() + QStringLiteral(" --help'.")))
        << args;
    EXPECT_FALSE(run.out.contains(QStringLiteral("Connected?"))) << args << ": refused before connecting";
  }
}

TEST(OrvaneCli, ProductsAreNamedAsTheProductListShowsThem) {
  // The full label from the product list, a lower-case short name and the number shown in the list
  // must all pick the same product. Only the banner is checked, not the exit code, since no
  // instrument is attached.
  for (const char* product : {"EFIS-R4A / Autopilot", "efis-r4a", "1"}) {
    const CliRun run = Cli({QStringLiteral("detect"), QStringLiteral("--product"), QString::fromUtf8(product)});
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("== EFIS-R4A Connected? ==")))
        << product << "\n" << run.out.toStdString() << run.err.toStdString();
  }
}

// The commands that need no instrument, with nothing on standard input: each
// ends, and a question about replacing a file leaves it alone.
TEST(OrvaneCli, CommandsWithoutAnInstrumentEndWithEmptyInput) {
  QTemporaryDir scratch;
  const QString hex = scratch.filePath(QStringLiteral("log.hex"));
  const QString csv = scratch.filePath(QStringLiteral("log.csv"));
  QFile hexFile(hex);
  ASSERT_TRUE(hexFile.open(QIODevice::WriteOnly));
  // A two-character hex file that exists but, as the case on the new.csv output shows, is not a
  // valid DataLog.
  hexFile.write("00");
  hexFile.close();
  QFile csvFile(csv);
  ASSERT_TRUE(csvFile.open(QIODevice::WriteOnly));
  // A CSV that already exists makes parse-datalog ask before replacing it, and its known content
  // lets the test see afterwards that it was left untouched.
  csvFile.write("kept");
  csvFile.close();
  struct Case {
    QStringList args;
    int exitCode;
    const char* output;
  };
  // An empty expected output always matches, so the unlock settings-backup case checks only its
  // exit code of 1.
  const Case cases[] = {
      {{"crc"}, 0, "Length: 0"},
      {{"datamap"}, 0, "Datamap report written to "},
      {{"verify-package", scratch.filePath(QStringLiteral("none.efs")), "--product", "EFIS-R4"}, 1, "Couldn't find file!"},
      {{"parse-datalog", scratch.filePath(QStringLiteral("none.hex")), csv}, 1, "Cannot read "},
      {{"parse-datalog", hex, csv}, 1, "Overwrite?\n[yes/no]\n(end of input: no)\nOperation Canceled\n"},
      {{"parse-datalog", hex, scratch.filePath(QStringLiteral("new.csv"))}, 1, "Instrument does not contain a valid DataLog"},
      {{"settings-backup", "--product", "EFIS-R4", "--kind", "unlock", "--file", csv}, 1, ""},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.output))) << run.out.toStdString() << run.err.toStdString();
  }
  // Reopening the CSV confirms that the "no" taken from the ended input really kept the old
  // content.
  ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(csvFile.readAll(), "kept");
  // A locked settings backup reads a password from standard input, and empty input must end the
  // command with an error instead of hanging.
  EXPECT_TRUE(Cli({QStringLiteral("settings-backup"), QStringLiteral("--product"), QStringLiteral("EFIS-R4"),
                   QStringLiteral("--kind"), QStringLiteral("locked"), QStringLiteral("--file"), csv})
                  .err.contains(QStringLiteral("standard input ended before the password")));
}

// A settings backup whose options do not fit together is refused before any
// port is touched.
TEST(OrvaneCli, SettingsBackupOptionsAreCheckedFirst) {
  struct Case {
    QStringList args;
    const char* error;
  };
  // Each case is appended after "settings-backup --product EFIS-R4". An rma backup needs
  // --power-user and takes no --file, --lock is accepted only with --kind locked, and each
  // comma-separated menu must be lockable and must exist on the chosen product.
  const Case cases[] = {
      {{"--kind", "sealed", "--file", "a.efs"}, "--kind must be one of regular, locked, unlock, rma"},
      {{"--kind", "regular"}, "--file is required"},
      {{"--kind", "rma", "--rma", "12"}, "--kind rma is for power users"},
      {{"--kind", "rma", "--power-user", "--rma", "12", "--file", "a.efs"}, "--file is not used with --kind rma"},
      {{"--kind", "regular", "--file", "a.efs", "--lock", "UNITS"}, "--lock is for locked files"},
      {{"--kind", "locked", "--file", "a.efs", "--lock", "UNITS,WARP"}, "'WARP' is not a lockable menu"},
      {{"--kind", "locked", "--file", "a.efs", "--lock", "SENSOR"}, "'SENSOR' is not a menu of EFIS-R4"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(QStringList{QStringLiteral("settings-backup"), QStringLiteral("--product"),
                                       QStringLiteral("EFIS-R4")} + c.args);
    // Every combination is a usage refusal (exit 2), reached before any port is touched.
    EXPECT_EQ(run.exitCode, 2) << c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.error))) << run.err.toStdString();
  }
}

}  // namespace
}  // namespace orvane::test
