// Line pacing: bytes take ten bit times each way, so the time of an exchange
// is the line's time.
#include <gtest/gtest.h>

#include <chrono>

#include "SimTestClient.h"

namespace orvane::sim::test {
namespace {

SimOptions Paced(int baud) {
  SimOptions options = TestOptions();
  options.pacing = true;
  options.baud = baud;
  return options;
}

TEST(SimPacing, AnExchangeTakesItsBytesLineTime) {
  SimRig rig(QStringLiteral("efis-r4"), Paced(9600));
  ASSERT_TRUE(rig.Wake());
  const QByteArray sent = Escape(SealPacket(SimTestClient::Read(0, 20)));
  const int64_t start = rig.clock.nowMs;
  const Exchange x = rig.client.SendRaw(sent);
  ASSERT_TRUE(x.ack);
  const double expectedMs = (sent.size() + x.rawBytes) * 10 * 1000.0 / 9600;
  EXPECT_NEAR(static_cast<double>(rig.clock.nowMs - start), expectedMs, 1.0);
}

TEST(SimPacing, OffLeavesTheLineInstant) {
  SimRig rig(QStringLiteral("efis-r4"));
  ASSERT_TRUE(rig.Wake());
  const int64_t start = rig.clock.nowMs;
  EXPECT_TRUE(rig.Send(SimTestClient::Read(0, 20)).ack);
  EXPECT_EQ(rig.clock.nowMs, start);
}

TEST(SimPacingTiming, RealTimeRateIsWithinTwoPercent) {
  // Wall-clock run at a low rate, so that scheduling delays of a busy
  // machine are small against the line time (about 0.6 s in all).
  SteadyClock clock;
  std::optional<InstrumentModel> instrument = BuildPreset(QStringLiteral("servo"));
  QString error;
  Simulator sim(Device::Create(std::move(*instrument), {}, false, error), Paced(9600), clock.MonotonicMs() * 1000);
  LoopbackPort port(clock);
  port.Connect(1, &sim);
  LineSettings line;
  line.baud = 9600;
  port.Configure(line);
  ASSERT_TRUE(port.Open(1, error));
  SimTestClient client(port, clock);
  ASSERT_TRUE(client.Wake());
  int bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int block = 10; block < 14; ++block) {
    const QByteArray sent = Escape(SealPacket(SimTestClient::Read(0, block)));
    const Exchange x = client.SendRaw(sent);
    ASSERT_TRUE(x.ack);
    bytes += sent.size() + x.rawBytes;
  }
  const double elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double lineMs = bytes * 10 * 1000.0 / 9600;
  EXPECT_NEAR(elapsedMs / lineMs, 1.0, 0.02) << elapsedMs << " ms for " << lineMs << " ms of line time";
}

}  // namespace
}  // namespace orvane::sim::test
