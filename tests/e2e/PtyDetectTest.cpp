// The whole way through a real pseudo-terminal: orvane-sim as its own process
// registered in the port map, the program's port search finding its run-mode
// output, and "Detect Firmware Version" over the real serial port.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include "control/Shell.h"
#include "link/Connection.h"
#include "link/Packet.h"
#include "link/PortSearch.h"
#include "operations/DetectFirmwareVersion.h"
#include "platform/QtSerial.h"
#include "sim/Presets.h"
#include "support/NamedCase.h"
#include "support/SimProcess.h"
#include "support/TestProgram.h"

namespace orvane::test {
namespace {

constexpr int kSimPort = 1;

// Steps the search until it sees an instrument talking; false after timeoutMs.
bool SearchFinds(Program& p, PortSearch& search, int timeoutMs) {
  const int64_t giveUp = p.clock.MonotonicMs() + timeoutMs;
  while (!p.link.instrumentFound && p.clock.MonotonicMs() < giveUp) search.Step();
  return p.link.instrumentFound;
}

TEST(PtyDetectTiming, SearchFindsTheSimulatorProcessAndDetectReadsIt) {
  TestProgram t;
  Program& p = *t.program;
  ASSERT_TRUE(StartUp(p));

  // The simulator inherits APPDATA, so it enters its terminal in this
  // program's port map.
  QProcess sim;
  sim.start(QStringLiteral(ORVANE_SIM_EXE), {QStringLiteral("--preset"), QStringLiteral("efis-r4"), QStringLiteral("--port"),
                                             QString::number(kSimPort), QStringLiteral("--no-image")});
  const QByteArray output = WaitUntilListening(sim);
  ASSERT_TRUE(output.contains("listening on")) << output.toStdString() << sim.readAllStandardError().toStdString();

  QtSerial serial(p.dataFolder);
  p.port = &serial;
  PortSearch search(p);
  EXPECT_TRUE(SearchFinds(p, search, 5000));
  EXPECT_EQ(p.settings.commPortNumber, kSimPort);

  SelectProduct(p, IndexOfProductType(p, 16));
  t.ui.ExpectBox(QStringLiteral("EFIS-R4 Connected?"), QStringLiteral("Is your EFIS-R4 powered on"), MbAnswer::Yes);
  t.ui.ExpectBox(QStringLiteral("EFIS-R4 Detected"),
                 QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #41234)\r\nEDC-R4A v2.1.0.4 (Serial #5501)"), MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(p));

  // Let go, the instrument restarts and the search sees it again.
  EXPECT_TRUE(SearchFinds(p, search, 5000));
  p.port = nullptr;

  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(kSimProcessDeadlineMs));
  EXPECT_EQ(sim.exitCode(), 0);
}

// The simulator process killed under an open port, as a pulled adapter: the
// read fails in the driver (not a mere time-out) and the port cannot be
// opened again.
TEST(PtyDetect, KilledSimulatorMakesTheReadFail) {
  TestProgram t;
  Program& p = *t.program;
  ASSERT_TRUE(StartUp(p));
  QProcess sim;
  sim.start(QStringLiteral(ORVANE_SIM_EXE), {QStringLiteral("--port"), QString::number(kSimPort), QStringLiteral("--no-image")});
  const QByteArray output = WaitUntilListening(sim);
  ASSERT_TRUE(output.contains("listening on")) << output.toStdString();
  // The port is opened again after the kill; it must not find another
  // simulator there.
  const TerminalHold dead(ListeningDevice(output));
  ASSERT_TRUE(dead.Held());

  QtSerial serial(p.dataFolder);
  QString why;
  ASSERT_TRUE(serial.Open(kSimPort, why)) << why.toStdString();
  serial.Read(0);
  EXPECT_FALSE(serial.ReadFailed());
  sim.kill();
  ASSERT_TRUE(sim.waitForFinished(kSimProcessDeadlineMs));
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) {
    serial.Read(100);
    failed = serial.ReadFailed();
  }
  EXPECT_TRUE(failed);
  serial.Close();
  EXPECT_FALSE(serial.Open(kSimPort, why));
}

// Blocks read over the pseudo-terminal from a simulator that keeps the line's
// rate (where the port sleeps through each answer's time on the line) and
// from one that answers at once (where it must not): every block arrives
// whole, NAKs and bad packets included. Whether the fast line is slowed to
// the rate is a matter of real time, measured apart below.
struct LineCase : NamedCase {
  QStringList simArgs;
};

constexpr int kBlocks = 48;

// Reads the first kBlocks blocks of chip 0 from a simulator process started
// with simArgs, comparing each with the preset's flash; elapsedMs is the time
// the reads took.
void ReadBlocksOverPty(const QStringList& simArgs, int64_t& elapsedMs) {
  TestProgram t;
  Program& p = *t.program;
  ASSERT_TRUE(StartUp(p));
  p.settings.askIfConnected = false;
  QProcess sim;
  sim.start(QStringLiteral(ORVANE_SIM_EXE), QStringList{QStringLiteral("--preset"), QStringLiteral("efis-r4"),
                                                        QStringLiteral("--port"), QString::number(kSimPort),
                                                        QStringLiteral("--no-image")} +
                                                simArgs);
  const QByteArray output = WaitUntilListening(sim);
  ASSERT_TRUE(output.contains("listening on")) << output.toStdString();
  QtSerial serial(p.dataFolder);
  p.port = &serial;
  p.settings.commPortNumber = kSimPort;
  SelectProduct(p, IndexOfProductType(p, 16));
  ASSERT_TRUE(Connect(p, {.newConnection = true}));

  const QByteArray chip = sim::BuildPreset(QStringLiteral("efis-r4"))->flash[0];
  QElapsedTimer elapsed;
  elapsed.start();
  for (int block = 0; block < kBlocks; ++block) {
    const PacketResult read = RequestBlock(p, 0, block);
    ASSERT_TRUE(read.ok) << "block " << block;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.blockData.data()), kBlockBytes),
              chip.mid(block * kBlockBytes, kBlockBytes))
        << "block " << block;
  }
  elapsedMs = elapsed.elapsed();
  Disconnect(p, true, false);
  p.port = nullptr;
  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(kSimProcessDeadlineMs));
}

class PtyLinkTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PtyLinkTest, EveryBlockArrivesWhole) {
  int64_t elapsedMs = 0;
  ReadBlocksOverPty(GetParam().simArgs, elapsedMs);
}

// A request is 75 bytes of 10 bits: 6.5 ms at 115 200 baud, 312 ms for the
// 48. A far end that answers at once is read in a few milliseconds in all; a
// port that slept through even the requests' time on the line would not be.
TEST(PtyLinkTiming, AFarEndAnsweringAtOnceIsNotSlowedToTheLineRate) {
  int64_t elapsedMs = 0;
  ReadBlocksOverPty({}, elapsedMs);
  const double requestsMs = kBlocks * 75 * 10 * 1000.0 / 115200;
  EXPECT_LT(static_cast<double>(elapsedMs), requestsMs / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PtyLinkTest,
    ::testing::Values(LineCase{{"AnsweringAtOnce"}, {}},
                      LineCase{{"PacedWithFaults"},
                               {QStringLiteral("--pace"), QStringLiteral("--fault"), QStringLiteral("nak:every=7"),
                                QStringLiteral("--fault"), QStringLiteral("corrupt-crc:every=11")}}),
    CaseName());

}  // namespace
}  // namespace orvane::test
