// Faults on the line while "Detect Firmware Version" runs: those that one
// retry cures, a bus that takes its time to configure, and an instrument
// that stops answering for good in the middle of the connection.
#include <QDir>

#include "e2e/SimFixture.h"
#include "link/PortSearch.h"
#include "operations/DetectFirmwareVersion.h"

namespace orvane::test {
namespace {

using Mode = sim::Simulator::Mode;
using sim::FaultKind;

struct RetryCase {
  const char* test;
  FaultKind kind;
  const char* logLine;
};

class RetryTest : public SimFixture, public ::testing::WithParamInterface<RetryCase> {};

// The fault strikes the first datamap block read once; the second attempt
// gets through.
TEST_P(RetryTest, OneFaultIsCuredByOneRetry) {
  const RetryCase& c = GetParam();
  Start(QStringLiteral("efis-r4"));
  Sim().AddFault({.kind = c.kind, .limit = 1, .packetKind = 'R'});
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #41234)"), MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(P()));
  EXPECT_EQ(Sim().FaultCount(c.kind), 1);
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
  for (const char* line : {"Port #1 Closing comm port", "Port #1 Pause 0 ms before reopening comm port",
                           "Port #1 Reopening comm port", "Port #1 Sending Cancel", "Port #1: error! Retrying . . . (1)",
                           "Status: Error! Retrying . . . (1)"})
    EXPECT_TRUE(log.contains(line)) << line;
  EXPECT_FALSE(log.contains("Retrying . . . (2)"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RetryTest,
    ::testing::Values(RetryCase{"Nak", FaultKind::Nak, "Port #1: Got NAK"},
                      RetryCase{"MissingAck", FaultKind::MissingAck, "Port #1 transmission failed: transmission timed out"},
                      RetryCase{"CorruptCrc", FaultKind::CorruptCrc, "Port #1: Invalid CRC"},
                      RetryCase{"DropByte", FaultKind::DropByte,
                                "Port #1 transmission failed: no block contents packet received"},
                      RetryCase{"DuplicateByte", FaultKind::DuplicateByte, "Port #1: Invalid CRC"},
                      RetryCase{"InvalidControl", FaultKind::InvalidControl,
                                "Port #1 transmission failed: transmission error"}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.test); });

using LinkFaultTest = SimFixture;

TEST_F(LinkFaultTest, BusStillConfiguringIsWaitedFor) {
  sim::SimOptions options;
  options.busConfigureMs = 3000;
  Start(QStringLiteral("efis-r4a"), options);
  SelectType(1);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4A"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4A Detected"), QStringLiteral("\r\nQBX: Servo v2.3.0.1 (Serial #3101)\r\n"),
                 MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(P()));
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains("QBX is still configuring"));
  EXPECT_TRUE(log.contains("Port #1: QBX Still configuring. Try again in 100 ms. Timeout in "));
  EXPECT_TRUE(Ui().StatusLines().contains(QStringLiteral("Loader configuring . . .")));
  EXPECT_FALSE(log.contains("transmission failed"));
}

// Chip #2 stops answering as its datamap is read: eight attempts, then the
// operation is aborted, the log archived, the loader ended on the chips that
// still answer, and the search finds the restarted instrument again.
TEST_F(LinkFaultTest, ChipThatStopsAnsweringAbortsAndTheSearchResumes) {
  Start(QStringLiteral("efis-r4"));
  Sim().AddFault({.kind = FaultKind::SilentChip, .from = 2, .chip = 1});
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"),
                 QStringLiteral("EFIS-R4: Connection with device has been lost!"), MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));

  // Eight attempts at the block, one at the chip's EOT.
  EXPECT_EQ(Sim().FaultCount(FaultKind::SilentChip), 9);
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains("Port #1: error! Retrying . . . (8)"));
  EXPECT_FALSE(log.contains("Retrying . . . (9)"));
  const QStringList archived = QDir(P().dataFolder).entryList({QStringLiteral("*_Aborted_Upload_debug1.log")});
  ASSERT_EQ(archived.size(), 1);
  EXPECT_TRUE(ReadAll(P().dataFolder + archived[0]).contains("Connection with device has been lost!"));
  EXPECT_FALSE(P().link.loaderMode || P().link.linkConnected);
  EXPECT_FALSE(P().mainWindow.busy);

  PortSearch search(P());
  const int64_t giveUp = clock_.MonotonicMs() + 10000;
  while (!P().link.instrumentFound && clock_.MonotonicMs() < giveUp) search.Step();
  EXPECT_TRUE(P().link.instrumentFound);
  EXPECT_EQ(P().settings.commPortNumber, kSimPort);
  EXPECT_TRUE(Ui().StatusLines().contains(QStringLiteral("Found instrument on comm 3")));
}

// Nothing answers any more from the second chip's datamap on: after the
// abort even the EOTs go unanswered, and the user is told so.
TEST_F(LinkFaultTest, InstrumentThatFallsSilentCannotBeReset) {
  Start(QStringLiteral("efis-r4"));
  Sim().AddFault({.kind = FaultKind::SilentChip, .from = 7});
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"),
                 QStringLiteral("EFIS-R4: Connection with device has been lost!"), MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Disconnect not successful"),
                 QStringLiteral(" was lost before it could be instructed to reset.\r\nIf the instrument is not "
                                "functioning normally, please cycle power to reset the whole device\r\n(this may "
                                "require disconnecting and reconnecting an internal battery)."),
                 MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  // Eight attempts at the block, then one EOT each for the two chips that
  // had been queried.
  EXPECT_EQ(Sim().FaultCount(FaultKind::SilentChip), 8 + 2);
  EXPECT_FALSE(P().link.loaderMode || P().link.linkConnected);
  EXPECT_FALSE(P().mainWindow.busy);
}

}  // namespace
}  // namespace orvane::test
