// Faults on the line while "Detect Firmware Version" runs: those that one
// retry cures, a bus that takes its time to configure, and an instrument
// that stops answering for good in the middle of the connection.
#include <QDir>

#include "e2e/SimFixture.h"
#include "link/Connection.h"
#include "link/Packet.h"
#include "link/PortControl.h"
#include "link/PortSearch.h"
#include "shell/Settings.h"
#include "operations/DetectFirmwareVersion.h"
#include "support/NamedCase.h"

namespace orvane::test {
namespace {

using Mode = sim::Simulator::Mode;
using sim::FaultKind;

struct RetryCase : NamedCase {
  FaultKind kind;
  PacketCause cause;  // what the failed attempt is blamed on
  const char* errorCode = "";
};

class RetryTest : public SimFixture, public ::testing::WithParamInterface<RetryCase> {
 protected:
  // What one "Detect Firmware Version" did to the port and the instrument.
  struct Use {
    int opens, closes, cancels, reads;
  };
  Use Detect() {
    ClosePort(P());
    const Use before{port_->Opens(), port_->Closes(), Sim().ControlsReceived(kCan), Sim().PacketsReceived('R')};
    ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
    Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #41234)"), MbAnswer::Ok);
    EXPECT_TRUE(DetectFirmwareVersion(P()));
    return {port_->Opens() - before.opens, port_->Closes() - before.closes,
            Sim().ControlsReceived(kCan) - before.cancels, Sim().PacketsReceived('R') - before.reads};
  }
};

// The fault strikes the first datamap block read once; the second attempt
// gets through after the port has been closed, reopened and sent a cancel.
TEST_P(RetryTest, OneFaultIsCuredByOneRetry) {
  const RetryCase& c = GetParam();
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  const Use clean = Detect();
  EXPECT_EQ(clean.cancels, 0);
  EXPECT_GT(clean.reads, 0);

  Sim().AddFault({.kind = c.kind, .limit = 1, .packetKind = 'R'});
  const Use faulty = Detect();
  EXPECT_EQ(Sim().FaultCount(c.kind), 1);
  EXPECT_EQ(faulty.closes, clean.closes + 1);
  EXPECT_EQ(faulty.opens, clean.opens + 1);
  EXPECT_EQ(faulty.cancels, 1);
  EXPECT_EQ(faulty.reads, clean.reads + 1);
}

// The read that met the fault tells why its first attempt failed.
TEST_P(RetryTest, TheResultNamesTheCauseOfTheFailedAttempt) {
  const RetryCase& c = GetParam();
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  const int block = P().link.chips[0].datamapStart;
  const PacketResult clean = RequestBlock(P(), 0, block);
  EXPECT_TRUE(clean.ok);
  EXPECT_EQ(clean.failedAttempts, 0);
  EXPECT_EQ(clean.cause, PacketCause::None);

  Sim().AddFault({.kind = c.kind, .limit = 1, .packetKind = 'R'});
  const PacketResult read = RequestBlock(P(), 0, block);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.failedAttempts, 1);
  EXPECT_EQ(read.cause, c.cause);
  EXPECT_EQ(read.errorCode, QLatin1String(c.errorCode));
  EXPECT_EQ(read.blockData, clean.blockData);
  Disconnect(P(), true, false);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RetryTest,
    ::testing::Values(RetryCase{"Nak", FaultKind::Nak, PacketCause::Nak},
                      RetryCase{"MissingAck", FaultKind::MissingAck, PacketCause::TimedOut},
                      RetryCase{"CorruptCrc", FaultKind::CorruptCrc, PacketCause::BadCrc},
                      // The block's packet arrives a byte short: it never is complete.
                      RetryCase{"DropByte", FaultKind::DropByte, PacketCause::NoBlock},
                      RetryCase{"DuplicateByte", FaultKind::DuplicateByte, PacketCause::BadCrc},
                      RetryCase{"InvalidControl", FaultKind::InvalidControl, PacketCause::InvalidCommand},
                      RetryCase{"ErrorPacket", FaultKind::ErrorPacket, PacketCause::ErrorPacket, "SPKT"}),
    CaseName());

using LinkFaultTest = SimFixture;

const QString kLostWithAdvice = QStringLiteral(
    "EFIS-R4: Error connecting to EFIS-R4: \r\nConnection with device has been lost!\r\n\r\nPlease try again. If "
    "problems persist, close any other programs\r\nthat might be using the comm port, double-check your wiring,\r\n"
    "and as a last resort, try a different PC.");

// An abort ends only the exchange it came in: the EOTs that end the loader
// afterwards are retried as usual, so one refused EOT does not leave the
// instrument in its loader.
TEST_F(LinkFaultTest, AbortedOperationStillEndsTheLoaderAfterARefusedEot) {
  Start(QStringLiteral("efis-r4"));
  Sim().AddFault({.kind = FaultKind::Nak, .limit = 1, .packetKind = kEot, .chip = 0});
  SelectType(3);
  ExpectConnectPrompt(QStringLiteral("EMS-R4"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"),
                 QStringLiteral("EFIS-R4 serial number 41234: Error: Expected EMS-R4 but found EFIS-R4"), MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  EXPECT_EQ(Sim().FaultCount(FaultKind::Nak), 1);
  EXPECT_EQ(Sim().PacketsReceived(kEot, 0), 2);
  EXPECT_EQ(Sim().ControlsReceived(kCan), 1);
  EXPECT_EQ(SimMode(), Mode::Run);
}

// The magnetometer refuses its query until its master chip has been reset:
// after the last attempt the master gets an EOT and a read, and the query
// goes on, with its own bytes, until it is answered. (The EOT goes out still
// waiting for the query's chip info, so it takes all its attempts.)
TEST_F(LinkFaultTest, MagnetometerMasterIsResetAndTheQueryGoesOn) {
  Start(QStringLiteral("efis-r4"));
  const int refusals = kMaxPacketAttempts + 1;
  Sim().AddFault({.kind = FaultKind::Nak, .limit = refusals, .packetKind = 'Q', .chip = 4});
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  EXPECT_EQ(Sim().FaultCount(FaultKind::Nak), refusals);
  EXPECT_EQ(Sim().PacketsReceived('Q', 4), refusals + 1);
  EXPECT_EQ(Sim().PacketsReceived(kEot, 2), kMaxPacketAttempts);
  EXPECT_EQ(Sim().PacketsReceived('R', 2, 0), 1);
  EXPECT_TRUE(P().link.chips[4].present);
  EXPECT_FALSE(P().link.edcMasterReset) << "the magnetometer's answer ends the recovery";
  Disconnect(P(), true, false);
  EXPECT_EQ(SimMode(), Mode::Run);
}

// A device that goes away under an open port: the read fails in the driver,
// the status line says so, and the wait still lasts as long as asked.
TEST_F(LinkFaultTest, FailingReadIsShownAsADriverError) {
  Start(QStringLiteral("efis-r4"));
  ASSERT_TRUE(OpenPort(P(), kSimPort));
  port_->UnplugAfterWrites(0);
  const int64_t start = clock_.MonotonicMs();
  WaitMs(P(), 250);
  EXPECT_EQ(clock_.MonotonicMs() - start, 250);
  EXPECT_EQ(Ui().StatusLines().last(), QStringLiteral("Driver error. Unable to use comm 3"));
  EXPECT_FALSE(OpenPort(P(), kSimPort + 1));
  EXPECT_FALSE(OpenPort(P(), kSimPort));
}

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
  EXPECT_EQ(Sim().ControlsReceived(kCan), 0) << "waiting for the bus is no failed attempt";
}

// Chip #2 stops answering as its datamap is read: eight attempts, then the
// operation is aborted with one box that says what to try, the log archived,
// the loader ended on the chips that still answer (each EOT with its full
// attempts), and the search finds the restarted instrument again.
TEST_F(LinkFaultTest, ChipThatStopsAnsweringAbortsAndTheSearchResumes) {
  Start(QStringLiteral("efis-r4"));
  Sim().AddFault({.kind = FaultKind::SilentChip, .from = 2, .chip = 1});
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"), kLostWithAdvice, MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));

  // Eight attempts at the block and eight at the chip's EOT, each failure
  // followed by a cancel.
  EXPECT_EQ(Sim().FaultCount(FaultKind::SilentChip), 2 * kMaxPacketAttempts);
  EXPECT_EQ(Sim().PacketsReceived(kEot, 1), kMaxPacketAttempts);
  EXPECT_EQ(Sim().ControlsReceived(kCan), 2 * kMaxPacketAttempts);
  EXPECT_EQ(Sim().PacketsReceived(kEot, 0), 1);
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
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"), kLostWithAdvice, MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Disconnect not successful"),
                 QStringLiteral(" was lost before it could be instructed to reset.\r\nIf the instrument is not "
                                "functioning normally, please cycle power to reset the whole device\r\n(this may "
                                "require disconnecting and reconnecting an internal battery)."),
                 MbAnswer::Ok);
  EXPECT_FALSE(DetectFirmwareVersion(P()));
  // Eight attempts at the block, then eight at the EOT of each of the two
  // chips that had been queried.
  EXPECT_EQ(Sim().FaultCount(FaultKind::SilentChip), 3 * kMaxPacketAttempts);
  EXPECT_EQ(Sim().PacketsReceived(kEot), 2 * kMaxPacketAttempts);
  EXPECT_FALSE(P().link.loaderMode || P().link.linkConnected);
  EXPECT_FALSE(P().mainWindow.busy);
}

// The lines logged between an answer and the next request (the ACK, the
// request's own) reach the file with that request and in their order; a
// NAK's retry, which closes the port, leaves nothing behind either.
// A port number outside 1-99 from an old or hand-edited settings file. It is
// read as 99, where a search starts that has no port of its own; a search
// that starts from such a number anyway still goes round the 99 numbers once
// and says that no port opens, instead of looking for its first number
// forever.
class StoredPortTest : public SimFixture, public ::testing::WithParamInterface<int> {};

TEST_P(StoredPortTest, SearchWithoutAnOpenablePortEnds) {
  Start(QStringLiteral("efis-r4"));
  Settings stored;
  stored.commPortNumber = GetParam();
  const QSize screen = P().system.ScreenSizeTwips();
  Settings read;
  ReadSettingsFile(WriteSettingsFile(stored, screen, {}, -1), read, screen, P().programFolder,
                   int(P().mainWindow.products.size()));
  EXPECT_EQ(read.commPortNumber, 99);

  sim::LoopbackPort noPorts(clock_);  // no number opens
  P().port = &noPorts;
  P().settings.commPortNumber = GetParam();
  PortSearch search(P());
  search.Step();
  EXPECT_EQ(Ui().StatusLines().value(Ui().StatusLines().size() - 1),
            QStringLiteral("Can't find a serial port. Please close any programs which may be using a comm or serial port."));
  EXPECT_GE(P().settings.commPortNumber, 1);
  EXPECT_LE(P().settings.commPortNumber, 99);
  P().port = port_.get();
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, StoredPortTest, ::testing::Values(0, -3, 100, 150),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return (info.param < 0 ? std::string("Minus") : std::string()) +
                                  std::to_string(std::abs(info.param));
                         });

TEST_F(LinkFaultTest, LinesOfATurnaroundReachTheLogWithTheNextRequest) {
  Start(QStringLiteral("efis-r4"));
  SelectType(16);
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
  ASSERT_TRUE(RequestBlock(P(), 0, 7).ok);
  P().Log(QStringLiteral("between the answer and the request"));
  Sim().AddFault({.kind = FaultKind::Nak, .limit = 1, .packetKind = 'R'});
  ASSERT_TRUE(RequestBlock(P(), 0, 8).ok);
  const QByteArray log = Log();
  const qsizetype ack = log.lastIndexOf("Got ACK", log.indexOf("between the answer and the request"));
  const qsizetype between = log.indexOf("between the answer and the request");
  const qsizetype sent = log.indexOf("loader packet sent: 52000008", between);
  const qsizetype nak = log.indexOf("Got NAK", sent);
  const qsizetype closing = log.indexOf("Closing comm port", nak);
  ASSERT_GE(ack, 0);
  EXPECT_LT(log.indexOf("loader packet sent: 52000007"), ack);
  EXPECT_LT(ack, between);
  EXPECT_LT(between, sent);
  EXPECT_LT(sent, nak);
  EXPECT_LT(nak, closing);
  // Once the link waits, nothing is held: the second block's ACK is there.
  WaitMs(P(), 1);
  const QByteArray onDisk = ReadAll(P().log.FilePath());
  EXPECT_TRUE(onDisk.endsWith("Got ACK\r\n")) << onDisk.right(200).toStdString();
  Disconnect(P(), true, false);
}

}  // namespace
}  // namespace orvane::test
