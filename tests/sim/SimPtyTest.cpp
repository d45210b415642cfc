// orvane-sim as a process: it registers its pseudo-terminal in the port map,
// answers there like an instrument on a serial line, and on SIGTERM ends
// cleanly and takes its entry out again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "SimTestClient.h"
#include "platform/PortMap.h"
#include "support/SimProcess.h"
#include "support/TestProgram.h"

namespace orvane::sim::test {
namespace {

// Just enough of a serial port on a terminal device for the test client.
class TerminalPort final : public SerialPort {
 public:
  explicit TerminalPort(QString dataFolder) : dataFolder_(std::move(dataFolder)) {}
  ~TerminalPort() override { Close(); }

  // The port number is looked up in the port map under the data folder. The device is opened
  // without becoming the controlling terminal, and is put in raw mode; a failed open reports
  // errno's text.
  bool Open(int portNumber, QString& errorText) override {
    PortMap map;
    map.Load(PortMap::FilePath(dataFolder_));
    fd_ = ::open(map.DevicePath(portNumber).toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      errorText = QString::fromLocal8Bit(strerror(errno));
      return false;
    }
    termios t{};
    tcgetattr(fd_, &t);
    // cfmakeraw turns off echo, line editing and character translation, any of which would alter
    // binary packets.
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
    number_ = portNumber;
    return true;
  }
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool IsOpen() const override { return fd_ >= 0; }
  int PortNumber() const override { return number_; }
  // Only the settings are stored, and success is reported; nothing is applied to the terminal.
  bool Configure(const LineSettings& settings) override {
    settings_ = settings;
    return true;
  }
  LineSettings Settings() const override { return settings_; }
  bool Write(const QByteArray& bytes) override {
    return ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
  }
  // Waits up to timeoutMs for input, then returns whatever one read of at most 4096 bytes gives.
  // The size argument is ignored, and a time-out or error gives empty.
  QByteArray Read(int timeoutMs, qsizetype = 1) override {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    QByteArray buffer(4096, '\0');
    const ssize_t n = ::read(fd_, buffer.data(), static_cast<size_t>(buffer.size()));
    return buffer.left(n > 0 ? n : 0);
  }
  bool ReadFailed() const override { return false; }

 private:
  QString dataFolder_;
  int fd_ = -1;
  int number_ = 0;
  LineSettings settings_;
};

// The simulator runs as a child process with APPDATA pointed at a temporary folder, so its port
// map lands under "Orvane Support" there. The test checks the map entry for port 42 and talks to
// the instrument through it. It then stops the process with SIGTERM and checks the exit, the
// removed entry and the transcript.
TEST(SimProcessTiming, ServesAPseudoTerminalRegisteredInThePortMap) {
  QTemporaryDir appData;
  const QString dataFolder = appData.path() + QStringLiteral("/Orvane Support/");
  const QString transcript = appData.filePath(QStringLiteral("transcript.txt"));
  QProcess sim;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("APPDATA"), appData.path());
  sim.setProcessEnvironment(env);
  sim.start(QStringLiteral(ORVANE_SIM_EXE),
            {QStringLiteral("--preset"), QStringLiteral("efis-r4a"), QStringLiteral("--port"), QStringLiteral("42"),
             QStringLiteral("--no-image"), QStringLiteral("--bus-configure"), QStringLiteral("0"),
             QStringLiteral("--transcript"), transcript});
  // Returns once "listening on" appears or the process ends. The device named on that line must
  // match the map's entry for port 42.
  const QByteArray output = orvane::test::WaitUntilListening(sim);
  ASSERT_TRUE(output.contains("listening on")) << output.toStdString() << sim.readAllStandardError().toStdString();
  const QString device = orvane::test::ListeningDevice(output);
  EXPECT_TRUE(output.contains(" as port 42")) << output.toStdString();

  PortMap map;
  ASSERT_TRUE(map.Load(PortMap::FilePath(dataFolder)));
  EXPECT_EQ(map.Entry(42), device);

  SteadyClock clock;
  TerminalPort port(dataFolder);
  QString error;
  ASSERT_TRUE(port.Open(42, error)) << error.toStdString();
  SimTestClient client(port, clock);
  QByteArray line;
  // Up to 30 reads of 100 ms gather the run-mode line, which may come in pieces.
  for (int i = 0; i < 30 && !line.contains("\r\n"); ++i) line += port.Read(100);
  EXPECT_TRUE(line.contains("EFIS-R4A S/N 52001")) << line.toStdString();

  ASSERT_TRUE(client.Wake());
  const QByteArray info = client.Send(SimTestClient::Query(0)).Packet('C');
  ASSERT_FALSE(info.isEmpty());
  EXPECT_EQ(info[2], 5);
  // Because of --bus-configure 0, chip 3's device count reads 2 at once rather than a configuring
  // value.
  EXPECT_EQ(client.Send(SimTestClient::Query(3)).Packet('C')[3], 2);
  EXPECT_FALSE(client.Send(SimTestClient::Read(0, 8)).Packet('B').isEmpty());
  EXPECT_TRUE(client.Send(SimTestClient::Switch(3, 2, 0)).ack);
  // With device 2 chip 0 in context, the chip byte is 0x80, the relay mark on chip 0.
  EXPECT_EQ(static_cast<uint8_t>(client.Send(SimTestClient::Query(3)).Packet('C')[1]), 0x80);
  EXPECT_TRUE(client.Send(SimTestClient::Switch(3, 0, 0)).ack);
  EXPECT_TRUE(client.Send(SimTestClient::Eot(0)).ack);
  // The port is closed before the simulator is asked to end, so only the simulator's own shutdown
  // is under test.
  port.Close();

  // terminate sends SIGTERM, and the wait allows kSimProcessDeadlineMs for slow builds. Exit code
  // 0, the "stopped" line and the emptied map entry show the shutdown ran in order.
  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(orvane::test::kSimProcessDeadlineMs));
  EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(sim.exitCode(), 0);
  EXPECT_TRUE(sim.readAllStandardOutput().contains("stopped"));
  ASSERT_TRUE(map.Load(PortMap::FilePath(dataFolder)));
  EXPECT_EQ(map.Entry(42), QString());
  const QByteArray log = orvane::test::ReadAll(transcript);
  EXPECT_TRUE(log.contains("<- WAKE"));
  EXPECT_TRUE(log.contains("<- PACKET 51 00 00")) << log.left(400).toStdString();
  // The context switch is recorded as a line of its own, naming the device and chip.
  EXPECT_TRUE(log.contains("-- CONTEXT device 2 chip 0"));
}

}  // namespace
}  // namespace orvane::sim::test
