// The packet receiver fed byte by byte with what a confused, broken or
// hostile instrument might send: it never crashes or hangs, and reacts as
// the link prescribes.
#include <gtest/gtest.h>

#include "control/Shell.h"
#include "link/Crc16.h"
#include "link/Receiver.h"
#include "support/TestProgram.h"

namespace orvane::test {
namespace {

class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartUp(P()));
    LinkState& link = P().link;
    link.loaderMode = true;
    link.Current().receiving = true;
    link.awaitingAck = true;
  }
  Program& P() { return *t_.program; }
  LinkState& Link() { return P().link; }
  QByteArray Log() { return ReadAll(P().log.FilePath()); }

  // 70 content bytes starting with head, then the CRC.
  static QByteArray Packet(const QByteArray& head) {
    QByteArray packet = head.leftJustified(kPacketContentBytes, '\0', true);
    const uint16_t crc = Crc16(packet);
    packet.append(static_cast<char>(crc >> 8)).append(static_cast<char>(crc & 0xFF));
    return packet;
  }
  // On the wire a data byte 27 is doubled.
  static QByteArray Escaped(const QByteArray& packet) {
    QByteArray wire;
    for (char b : packet) wire.append(b == kEsc ? QByteArray(2, b) : QByteArray(1, b));
    return wire;
  }
  void Feed(const QByteArray& bytes) {
    for (char b : bytes) ReceiveByte(P(), static_cast<uint8_t>(b));
  }

  TestProgram t_;
};

TEST_F(ReceiverTest, GarbageBeforeAnyPacketIsIgnored) {
  Link().Current().receiving = false;
  QByteArray garbage;
  for (int i = 0; i < 4096; ++i) {
    const int b = (i * 7919 + 13) % 256;
    garbage.append(static_cast<char>(b == kEsc ? 0 : b));  // without an escape, nothing is a control code
  }
  Feed(garbage);
  EXPECT_EQ(Link().rxCount, 0);
  EXPECT_EQ(Link().packetError, PacketCause::None);
  EXPECT_TRUE(Link().awaitingAck);
}

TEST_F(ReceiverTest, EscapedEscIsOneDataByteAndAControlCodeEndsTheWait) {
  Link().Current().awaitingBlock = true;
  Link().Current().bytes[0] = 'R';
  Link().Current().bytes[1] = 1;
  Link().Current().bytes[3] = kEsc;
  const QByteArray block = QByteArray("B\x01\x00\x1B", 4) + QByteArray(2, '\0') + QByteArray(64, kEsc);
  Feed(Escaped(Packet(block)) + QByteArray("\x1B\x06", 2));
  EXPECT_EQ(Link().packetError, PacketCause::None);
  EXPECT_FALSE(Link().Current().awaitingBlock);
  EXPECT_FALSE(Link().awaitingAck);
  EXPECT_EQ(Link().blockData[0], kEsc);
  EXPECT_EQ(Link().blockData[63], kEsc);
}

TEST_F(ReceiverTest, PacketsWithABadCrcAreRefused) {
  Link().Current().awaitingBlock = true;
  QByteArray corrupt = Packet("B");
  corrupt[71] = static_cast<char>(corrupt[71] ^ 1);
  for (const QByteArray& packet : {corrupt, QByteArray(kPacketBytes, '\0')}) {
    Link().packetError = PacketCause::None;
    Feed(packet);
    EXPECT_EQ(Link().packetError, PacketCause::BadCrc);
    EXPECT_TRUE(Link().Current().awaitingBlock);
    EXPECT_EQ(Link().rxCount, 0);
  }
  EXPECT_EQ(Log().count("Port #1: Invalid CRC"), 2);
}

// The fault an attempt's answer shows is the first one that came: a refusal
// after a damaged reply packet does not hide the damage.
TEST_F(ReceiverTest, TheFirstFaultOfAnAnswerIsKept) {
  struct Case {
    const char* name;
    QByteArray bytes;
    PacketCause fault;
  };
  QByteArray damaged = Packet("B");
  damaged[70] = static_cast<char>(damaged[70] ^ 0x40);
  const Case cases[] = {{"ACK", "\x1B\x06", PacketCause::None},
                        {"NAK", "\x1B\x15", PacketCause::Nak},
                        {"unknown control code", "\x1B\x09", PacketCause::InvalidCommand},
                        {"bad CRC, then NAK", Escaped(damaged) + "\x1B\x15", PacketCause::BadCrc},
                        {"NAK, then bad CRC", "\x1B\x15" + Escaped(damaged), PacketCause::Nak}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link().packetError = PacketCause::None;
    Link().rxCount = 0;
    Feed(c.bytes);
    EXPECT_EQ(Link().packetError, c.fault);
  }
}

TEST_F(ReceiverTest, UnknownPacketKindIsReported) {
  P().settings.hideNonFatalErrors = false;
  t_.ui.ExpectBox(QStringLiteral("Non-fatal error"), QStringLiteral("Port #1: Received an unrecognized packet (0x5A)"),
                  MbAnswer::Ok);
  Feed(Packet("Z"));
  EXPECT_EQ(Link().packetError, PacketCause::UnrecognizedPacket);
  EXPECT_TRUE(Link().awaitingAck);
}

// "SNAK" and "SPI!" about a chip: only the quiet query of an optional chip
// takes them as "not there" and ends without error.
struct ChipErrorCase {
  const char* code;
  int chip;
  bool optional;
  bool quiet;
  bool absent;  // the chip is marked absent and the query has its answer
};

TEST_F(ReceiverTest, MissingChipErrorsEndOnlyTheQuietQueryOfAnOptionalChip) {
  const ChipErrorCase cases[] = {{"SNAK", 4, true, true, true},   {"SPI!", 4, true, true, true},
                                 {"SNAK", 4, true, false, false}, {"SNAK", 4, false, true, false},
                                 {"SNAK", 6, true, true, false},  {"SPKT", 4, true, true, false}};
  for (const ChipErrorCase& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " chip " + std::to_string(c.chip));
    LinkState& link = Link();
    link.optionalChip.fill(false);
    link.optionalChip[c.chip % kMaxChips] = c.optional;
    link.chips[c.chip % kMaxChips].present = true;
    link.quietProbe = c.quiet;
    link.packetError = PacketCause::None;
    link.awaitingAck = link.Current().awaitingChipInfo = link.Current().receiving = true;
    link.Current().bytes[0] = 'Q';
    link.Current().bytes[1] = static_cast<uint8_t>(c.chip);
    if (!c.quiet)
      t_.ui.ExpectBox(QStringLiteral("Non-fatal error"), QStringLiteral("error \"") + QLatin1String(c.code), MbAnswer::Ok);
    P().settings.hideNonFatalErrors = false;
    Feed(QByteArray("\x1B\x07", 2) + Escaped(Packet(QByteArray("E\x02", 2) + c.code + static_cast<char>(c.chip))));
    t_.ui.VerifyAllAnswered();
    EXPECT_EQ(link.packetError, c.absent ? PacketCause::None : PacketCause::ErrorPacket);
    if (!c.absent) {
      EXPECT_EQ(link.errorCode, QLatin1String(c.code));
    }
    EXPECT_EQ(link.Current().awaitingChipInfo, !c.absent);
    EXPECT_EQ(link.chips[c.chip % kMaxChips].present, !c.absent);
  }
}

TEST_F(ReceiverTest, ChipInfoFromTheWrongChipAbortsTheOperation) {
  Link().Current().awaitingChipInfo = true;
  Link().Current().bytes[1] = 2;
  t_.ui.ExpectBox(QStringLiteral("Operation aborted"),
                  QStringLiteral("Port #1: error! Chip #4 is in the location where chip #3 is supposed to be!"),
                  MbAnswer::Ok);
  Feed(Packet(QByteArray("C\x03\x05", 3)));
  EXPECT_TRUE(Link().operationAborted);
  EXPECT_TRUE(Link().Current().awaitingChipInfo);
}

// The sectors of a chip erased by sector, as its chip info lists them (runs
// of a size exponent and a count): kept as far as the chip reaches, the last
// one cut at its end, each at least one block.
TEST_F(ReceiverTest, SectorsAreTakenAsFarAsTheChipReaches) {
  const struct {
    const char* name;
    char flags;                 // 4: sectors; 2: 65536 blocks, else 256
    QByteArray runs;            // exponent << 3 | count high, count low
    QList<int> sectorBlocks;    // expected, in blocks of 64 bytes
  } cases[] = {
      {"WholeChip", 6, QByteArray("\x68\x08\x80\x3F", 4), QList<int>(8, 128) + QList<int>(63, 1024)},
      {"PastTheEnd", 4, QByteArray("\x68\x03", 2), {128, 128}},
      {"LastOneCut", 4, QByteArray("\x60\x03\x68\x01", 4), {64, 64, 64, 64}},
      {"Huge", 6, QByteArray("\xF8\x01", 2), {65536}},
      {"BelowABlock", 4, QByteArray("\x28\x02", 2), {1, 1}},
  };
  int untrusted = 0;
  for (const auto& c : cases) {
    if (std::string(c.name) != "WholeChip") ++untrusted;
    Link().awaitingAck = Link().Current().awaitingChipInfo = Link().Current().receiving = true;
    Link().Current().bytes[1] = 0;
    QByteArray info("C\x00\x01", 3);
    info += QByteArray(9, '\0') + c.flags + '\0' + c.runs;
    Feed(Packet(info));
    QList<int> blocks;
    for (const BlockSize& sector : Link().chips[0].blockSizes) blocks << sector.bytes / kBlockBytes;
    EXPECT_EQ(blocks, c.sectorBlocks) << c.name;
    EXPECT_EQ(Log().count("reports sectors that do not fit"), untrusted) << c.name;
  }
}

TEST_F(ReceiverTest, DeviceListWithAnEmptyEntryAbortsTheOperation) {
  Link().Current().awaitingQbxInfo = true;
  Link().qbxDeviceCount = 3;
  Link().Current().bytes[0] = 'D';
  Link().Current().bytes[1] = 3;
  Link().Current().bytes[2] = 0;
  // Entry 1 a servo (type 9, serial 3101), entry 2 empty.
  const QByteArray head = QByteArray("I\x03", 2) + QByteArray(4, '\0') + QByteArray("\x09\x00\x1D\x0C", 4) +
                          QByteArray(4, '\0');
  t_.ui.ExpectBox(QStringLiteral("Operation aborted"),
                  QStringLiteral("Port #1: error! QBX info packet reports one or more missing devices (3,3)"),
                  MbAnswer::Ok);
  Feed(Escaped(Packet(head)));
  EXPECT_EQ(Link().qbxDevices[1].productType, 9);
  EXPECT_EQ(Link().qbxDevices[1].serialNumber, 3101);
  EXPECT_TRUE(Link().operationAborted);
  EXPECT_TRUE(Link().Current().awaitingQbxInfo);
}

}  // namespace
}  // namespace orvane::test
