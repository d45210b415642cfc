// "orvane-cli ports" against pseudo-terminals in the port map: one free, one
// held open by another process, one this user may not open, one gone; and
// the map edited through --map.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CliRun.h"
#include "platform/PortMap.h"

namespace orvane::test {
namespace {

// A pseudo-terminal whose device side is open in this process or not.
struct Pty {
  int master = -1;
  int device = -1;
  QString path;
  Pty() {
    char name[256] = {};
    EXPECT_EQ(::openpty(&master, &device, name, nullptr, nullptr), 0);
    path = QString::fromLocal8Bit(name);
  }
  ~Pty() {
    if (device >= 0) ::close(device);
    if (master >= 0) ::close(master);
  }
  void CloseDevice() {
    ::close(device);
    device = -1;
  }
};

class PortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Readable and writable by whichever user the command runs as.
    QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777));
  }
  QString DataFolder() const { return dir_.path() + QStringLiteral("/Orvane Support/"); }
  void Map(const QMap<int, QString>& entries) {
    QString error;
    ASSERT_TRUE(PortMap::Edit(DataFolder(), [&](PortMap& map) {
      for (auto it = entries.cbegin(); it != entries.cend(); ++it) map.Set(it.key(), it.value());
    }, error)) << error.toStdString();
    QFile::setPermissions(DataFolder(), QFileDevice::Permissions(0x7777));
  }
  QString Line(const QString& out, int number) {
    const QRegularExpression line(QStringLiteral("^Comm %1  .*$").arg(number), QRegularExpression::MultilineOption);
    return line.match(out).captured(0);
  }
  QTemporaryDir dir_;
};

TEST_F(PortsTest, ListsEachMappedPortWithWhatStandsInTheWay) {
  Pty free;
  free.CloseDevice();
  Pty held;  // its device side stays open here, in another process than the command
  Map({{11, free.path}, {12, held.path}, {13, QStringLiteral("/dev/orvane-unplugged")}});
  const CliRun run = Cli(dir_.path(), {QStringLiteral("ports")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(Line(run.out, 11), QStringLiteral("Comm 11  %1: usable").arg(free.path));
  EXPECT_TRUE(Line(run.out, 12).contains(QStringLiteral("usable; in use by ")));
  EXPECT_TRUE(Line(run.out, 12).contains(QStringLiteral("(process %1)").arg(::getpid()))) << run.out.toStdString();
  EXPECT_EQ(Line(run.out, 13), QStringLiteral("Comm 13  /dev/orvane-unplugged: does not exist"));
}

// Root may open anything, so the command runs as an ordinary user then; a
// user who owns the terminal takes its permissions away instead.
TEST_F(PortsTest, NamesTheGroupToJoinForAPortThisUserMayNotOpen) {
  Pty locked;
  locked.CloseDevice();
  QStringList runAs;
  if (::getuid() == 0)
    runAs = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
             QStringLiteral("--clear-groups")};
  else
    ASSERT_EQ(::chmod(QFile::encodeName(locked.path).constData(), 0), 0);
  Map({{21, locked.path}});
  const CliRun run = Cli(dir_.path(), {QStringLiteral("ports")}, {}, runAs);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QString group = QFileInfo(locked.path).group();
  EXPECT_EQ(Line(run.out, 21), QStringLiteral("Comm 21  %1: permission denied. Add your user to the group \"%2\" with: "
                                              "sudo usermod -aG %2 $USER   and log out and in again.")
                                   .arg(locked.path, group))
      << run.out.toStdString();
}

TEST_F(PortsTest, MapGivesADeviceANumberAndRefusesWhatItCannotUse) {
  Pty pty;
  Map({{30, QStringLiteral("/dev/orvane-old")}});
  CliRun run = Cli(dir_.path(), {QStringLiteral("ports"), QStringLiteral("--map"), QStringLiteral("30"), pty.path});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("Comm 30 is now %1\n").arg(pty.path));
  PortMap map;
  ASSERT_TRUE(map.Load(PortMap::FilePath(DataFolder())));
  EXPECT_EQ(map.Entry(30), pty.path);

  struct Refused {
    QStringList args;
    int exitCode;
    const char* says;
  };
  for (const Refused& c : {Refused{{QStringLiteral("--map"), QStringLiteral("0"), pty.path}, 2, "out of range"},
                           Refused{{QStringLiteral("--map"), QStringLiteral("31")}, 2, "missing arguments"},
                           Refused{{QStringLiteral("--map"), QStringLiteral("31"), QStringLiteral("dev/x")}, 2,
                                   "is not an absolute path"},
                           Refused{{QStringLiteral("--map"), QStringLiteral("31"), QStringLiteral("/dev/orvane-none")}, 1,
                                   "does not exist"},
                           Refused{{QStringLiteral("--map"), QStringLiteral("31"), QStringLiteral("/dev/null")}, 1,
                                   "/dev/null is not a serial device"},
                           Refused{{QStringLiteral("extra")}, 2, "unexpected argument"}}) {
    run = Cli(dir_.path(), QStringList{QStringLiteral("ports")} + c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
  }
  ASSERT_TRUE(map.Load(PortMap::FilePath(DataFolder())));
  EXPECT_EQ(map.Entries().size(), 1) << "a refused --map leaves the map as it was";
}

// A port kept off the search says so in the list (and in --json); --search
// lets the search use it again; a number outside 1 to 99 is refused.
TEST_F(PortsTest, NeverSearchMarksAPortInTheList) {
  Pty pty;
  pty.CloseDevice();
  Map({{11, pty.path}});
  const auto ports = [&](const QStringList& args) { return Cli(dir_.path(), QStringList{QStringLiteral("ports")} + args); };
  CliRun run = ports({QStringLiteral("--never-search"), QStringLiteral("11")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("Comm 11 is never searched\n"));
  run = ports({});
  EXPECT_EQ(Line(run.out, 11), QStringLiteral("Comm 11  %1: usable; never searched").arg(pty.path)) << run.out.toStdString();
  run = ports({QStringLiteral("--json")});
  EXPECT_TRUE(run.out.contains(QStringLiteral("\"neverSearch\": true"))) << run.out.toStdString();
  run = ports({QStringLiteral("--search"), QStringLiteral("11")});
  EXPECT_EQ(run.out, QStringLiteral("Comm 11 is searched again\n"));
  EXPECT_EQ(Line(ports({}).out, 11), QStringLiteral("Comm 11  %1: usable").arg(pty.path));
  run = ports({QStringLiteral("--never-search"), QStringLiteral("100")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.err.contains(QStringLiteral("out of range"))) << run.err.toStdString();
  PortMap map;
  ASSERT_TRUE(map.Load(PortMap::FilePath(DataFolder())));
  EXPECT_EQ(map.Entry(11), pty.path) << "the entry itself stays";
  EXPECT_FALSE(map.NeverSearch(11));
}

// A port asked for by number that another program holds: the command says
// who holds it and goes to no other port (nor asks its questions first).
TEST_F(PortsTest, ABusyPortAskedForIsNamedNotPassedOver) {
  Pty pty;
  pty.CloseDevice();
  QSerialPort holder(pty.path);  // held as a serial program holds it, lock included
  ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
  Map({{14, pty.path}});
  const CliRun run = Cli(dir_.path(), {QStringLiteral("airspeed"), QStringLiteral("--product"), QStringLiteral("EFIS-R4"),
                                       QStringLiteral("--port"), QStringLiteral("14")},
                         "yes\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("orvane-cli airspeed: Comm 14 (%1) is busy: in use by ").arg(pty.path)))
      << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("(process %1)").arg(::getpid()))) << run.err.toStdString();
  EXPECT_FALSE(run.out.contains(QStringLiteral("Connected?"))) << run.out.toStdString();
  EXPECT_FALSE(run.out.contains(QStringLiteral("Can't find instrument"))) << run.out.toStdString();
}

}  // namespace
}  // namespace orvane::test
