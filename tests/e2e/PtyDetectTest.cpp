// The whole way through a real pseudo-terminal: orvane-sim as its own process
// registered in the port map, the program's port search finding its run-mode
// output, and "Detect Firmware Version" over the real serial port.
#include <gtest/gtest.h>

#include <QProcess>

#include "control/Shell.h"
#include "link/PortSearch.h"
#include "operations/DetectFirmwareVersion.h"
#include "platform/QtSerial.h"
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

}  // namespace
}  // namespace orvane::test
