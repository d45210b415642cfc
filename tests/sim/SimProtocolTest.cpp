// The simulator's answers on the wire: run mode, wake-up, every packet kind,
// the bus and the EDC, restarts, and what it does with bad input.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <random>

#include "SimTestClient.h"
#include "link/Crc16.h"

namespace orvane::sim::test {
namespace {

using Mode = Simulator::Mode;

// On the manual clock, 3500 ms give exactly three line ends, and Read(0) takes what the loopback
// already holds. After waking, 3000 more ms bring no text at all.
TEST(SimRunMode, SendsALineAboutOnceASecondUntilWoken) {
  SimRig rig(QStringLiteral("efis-r4"));
  rig.clock.SleepMs(3500);
  const QByteArray text = rig.port.Read(0);
  EXPECT_EQ(text.count("\r\n"), 3) << text.toStdString();
  EXPECT_TRUE(text.startsWith("EFIS-R4 S/N 41234 FW 5.4.0.2")) << text.toStdString();

  ASSERT_TRUE(rig.Wake());
  rig.clock.SleepMs(3000);
  EXPECT_TRUE(rig.port.Read(0).isEmpty());
}

TEST(SimRunMode, WakeAnswerComesAfterTheProgramHasClearedItsInput) {
  // The program clears its input about 26 ms after the wake text; an earlier
  // ACK would be thrown away with the run-mode output.
  SimRig rig(QStringLiteral("efis-r4"));
  // The ACK must not come within the first 50 ms read, but must come within the next 100 ms read.
  // This places the answer after the program clears its input.
  rig.port.Write("**");
  EXPECT_TRUE(rig.port.Read(50).isEmpty());
  EXPECT_EQ(rig.port.Read(100), ControlSequence(kAck));
  EXPECT_EQ(rig.sim->CurrentMode(rig.NowUs()), Mode::Loader);
  // A repeated wake text (its ACK lost) is answered again.
  EXPECT_TRUE(rig.Wake());
}

// Each row gives a preset, a chip, and the expected fields of the 'C' answer. Byte 1 echoes the
// chip, byte 2 holds the chip count and byte 3 the bus device count. Bytes 4-5 carry a master
// mark. The big-endian words at 8 and 10 hold the datamap's start and length, and byte 12 holds
// the flags.
TEST(SimPackets, ChipInfoDescribesEachChip) {
  struct Case {
    const char* preset;
    int chip;
    int chipCount, deviceCount;
    bool master;
    int datamapStart, datamapBlocks, flags;
  };
  const Case cases[] = {
      {"efis-r4", 0, 5, 0, false, 8, 4, 0x03},  {"efis-r4", 1, 5, 0, false, 4, 1, 0x01},
      {"efis-r4", 4, 5, 0, false, 4, 1, 0x00},  {"efis-r4a", 3, 5, 2, true, 4, 1, 0x01},
      {"ems-r4", 0, 2, 0, false, 8, 4, 0x03},   {"nx-adahrs-1", 1, 2, 0, false, 0, 1, 0x07},
  };
  for (const Case& c : cases) {
    // Each row builds its own rig, so rows share no state, and the trace names the row in every
    // failure.
    SCOPED_TRACE(std::string(c.preset) + " chip " + std::to_string(c.chip));
    SimRig rig(QString::fromLatin1(c.preset));
    ASSERT_TRUE(rig.Wake());
    const Exchange x = rig.Send(SimTestClient::Query(c.chip));
    EXPECT_TRUE(x.ack);
    const QByteArray info = x.Packet('C');
    ASSERT_FALSE(info.isEmpty());
    EXPECT_EQ(info[1], c.chip);
    EXPECT_EQ(info[2], c.chipCount);
    EXPECT_EQ(static_cast<uint8_t>(info[3]), c.deviceCount);
    // Only the pair 0x85 0x74 at bytes 4 and 5 counts as a master; any other pair means not a
    // master.
    EXPECT_EQ(static_cast<uint8_t>(info[4]) == 0x85 && static_cast<uint8_t>(info[5]) == 0x74, c.master);
    EXPECT_EQ(BigEndian16(info, 8), c.datamapStart);
    EXPECT_EQ(BigEndian16(info, 10), c.datamapBlocks);
    EXPECT_EQ(info[12], c.flags);
  }
}

// From byte 14 on, the 'C' packet lists sector runs as two-byte pairs, ended by a zero byte. The
// top five bits of the first byte are a size exponent, and its low three bits with the second byte
// form a count. For example, {13, 8} is sent as 0x68 0x08. The run {16, 63} is 63 sectors of 65536
// bytes each, adding 63 * 65536 / kBlockBytes blocks.
TEST(SimPackets, SectorRunsCoverTheWholeChip) {
  SimRig rig(QStringLiteral("nx-adahrs-1"));
  ASSERT_TRUE(rig.Wake());
  const QByteArray info = rig.Send(SimTestClient::Query(1)).Packet('C');
  ASSERT_FALSE(info.isEmpty());
  int blocks = 0;
  QList<std::pair<int, int>> runs;
  // at + 1 < kContentBytes keeps each pair's second byte inside the packet content.
  for (int at = 14; at + 1 < kContentBytes && info[at] != 0; at += 2) {
    const int exponent = static_cast<uint8_t>(info[at]) >> 3;
    const int count = ((static_cast<uint8_t>(info[at]) & 7) << 8) | static_cast<uint8_t>(info[at + 1]);
    runs.append({exponent, count});
    blocks += count * (1 << exponent) / kBlockBytes;
  }
  EXPECT_EQ(runs, (QList<std::pair<int, int>>{{13, 8}, {16, 63}}));
  EXPECT_EQ(blocks, kLargeChipBlocks);
}

// Filling a block with kEsc bytes forces escaping in both directions: the write goes out escaped,
// and the read answer comes back escaped. A write is answered by ACK alone, with no packet.
TEST(SimPackets, WrittenBlockReadsBackAndEscapesCrossTheLineBothWays) {
  SimRig rig(QStringLiteral("efis-r4"));
  ASSERT_TRUE(rig.Wake());
  QByteArray data(kBlockBytes, char(kEsc));
  data[0] = 'x';
  const Exchange write = rig.Send(SimTestClient::Write(1, 250, data));
  EXPECT_TRUE(write.ack);
  EXPECT_TRUE(write.packets.empty());
  EXPECT_EQ(rig.sim->ReadFlash(0, 1, 250), data);

  const Exchange read = rig.Send(SimTestClient::Read(1, 250));
  EXPECT_TRUE(read.ack);
  const QByteArray block = read.Packet('B');
  ASSERT_FALSE(block.isEmpty());
  // Bytes 1-3 echo chip 1 and block 250, the block as the big-endian pair 0x00 0xFA.
  EXPECT_EQ(block.mid(1, 3), QByteArray("\x01\x00\xFA", 3));
  EXPECT_EQ(block.mid(kBlockDataOffset, kBlockBytes), data);
  // 63 data bytes 27 go out doubled; ACK adds two bytes.
  const int escapes = Escape(block).size() - kPacketBytes;
  EXPECT_GE(escapes, 63);
  EXPECT_EQ(read.rawBytes, kPacketBytes + escapes + 2);
}

// Blocks 8-11 of chip 0 are joined into one datamap: a big-endian entry count, then 10-byte
// entries of five words each. The type-17 entry splits the serial over two words. The first word's
// low four bits are its top part: (w % 16) * 65536 + w2 must be 41234.
TEST(SimPackets, ReadsOfTheDatamapGiveTheInstrumentsIdentity) {
  SimRig rig(QStringLiteral("efis-r4"));
  ASSERT_TRUE(rig.Wake());
  QByteArray map;
  for (int b = 8; b < 12; ++b) map += rig.Send(SimTestClient::Read(0, b)).Packet('B').mid(kBlockDataOffset, kBlockBytes);
  bool sawVersion = false, sawIdentity = false;
  for (int i = 0; i < BigEndian16(map, 0); ++i) {
    const int at = 2 + 10 * i;
    if (BigEndian16(map, at) == 12) {
      sawVersion = true;
      EXPECT_EQ(BigEndian16(map, at + 2), 5);
      EXPECT_EQ(BigEndian16(map, at + 4), 4);
      EXPECT_EQ(BigEndian16(map, at + 8), 2);
    }
    if (BigEndian16(map, at) == 17) {
      sawIdentity = true;
      EXPECT_EQ(BigEndian16(map, at + 2) / 16, 16);
      EXPECT_EQ((BigEndian16(map, at + 2) % 16) * 65536 + BigEndian16(map, at + 4), 41234);
    }
  }
  EXPECT_TRUE(sawVersion);
  EXPECT_TRUE(sawIdentity);
}

// The 'I' answer for master chip 3 at offset 0 echoes the chip at byte 1. From byte 6 it holds
// four-byte entries and is zero after the last one. Offset 16 lies past every device, so that list
// is all zeros.
TEST(SimBus, DeviceListAndContextSwitchReachTheBusDevices) {
  SimRig rig(QStringLiteral("efis-r4a"));
  ASSERT_TRUE(rig.Wake());
  const QByteArray list = rig.Send(SimTestClient::Devices(3, 0)).Packet('I');
  ASSERT_FALSE(list.isEmpty());
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(list.mid(6, 8), QByteArray("\x09\x00\x1D\x0C\x0A\x00\x16\x1E", 8));  // types 9, 10; serials 3101, 7702
  EXPECT_EQ(list.mid(14, 56), QByteArray(56, '\0'));
  EXPECT_EQ(rig.Send(SimTestClient::Devices(3, 16)).Packet('I').mid(6, 64), QByteArray(64, '\0'));

  EXPECT_TRUE(rig.Send(SimTestClient::Switch(3, 2, 1)).ack);
  // Packets now carry the master chip and reach the device's chip 1; its
  // answers carry the relay mark on the chip byte.
  const QByteArray info = rig.Send(SimTestClient::Query(3)).Packet('C');
  ASSERT_FALSE(info.isEmpty());
  // 0x81 is the device's chip 1 with the top bit set as the relay mark.
  EXPECT_EQ(static_cast<uint8_t>(info[1]), 0x81);
  EXPECT_EQ(info[12], 0x07);
  const QByteArray block = rig.Send(SimTestClient::Read(3, 200)).Packet('B');
  EXPECT_EQ(static_cast<uint8_t>(block[1]), 0x81);
  EXPECT_EQ(block.mid(kBlockDataOffset, kBlockBytes), rig.sim->ReadFlash(2, 1, 200));
  // The write to block 5000 lands in device 2 chip 1's flash, which is checked directly in the
  // simulator.
  EXPECT_TRUE(rig.Send(SimTestClient::Write(3, 5000, QByteArray(kBlockBytes, 'w'))).ack);
  EXPECT_EQ(rig.sim->ReadFlash(2, 1, 5000), QByteArray(kBlockBytes, 'w'));

  // Switching to device 0 chip 0 returns to the host: the answer echoes chip 0 and reports the
  // host's five chips.
  EXPECT_TRUE(rig.Send(SimTestClient::Switch(3, 0, 0)).ack);
  const QByteArray host = rig.Send(SimTestClient::Query(0)).Packet('C');
  EXPECT_EQ(host[1], 0);
  EXPECT_EQ(host[2], 5);
}

// With busConfigureMs at 2000, the master's device-count byte reads 150 while the bus configures.
// It reads the real count of 2 once 2000 ms have passed on the manual clock.
TEST(SimBus, MasterReportsConfiguringUntilTheBusIsUp) {
  SimOptions options = TestOptions();
  options.busConfigureMs = 2000;
  SimRig rig(QStringLiteral("efis-r4a"), options);
  ASSERT_TRUE(rig.Wake());
  EXPECT_EQ(static_cast<uint8_t>(rig.Send(SimTestClient::Query(3)).Packet('C')[3]), 150);
  rig.clock.SleepMs(2000);
  EXPECT_EQ(rig.Send(SimTestClient::Query(3)).Packet('C')[3], 2);
}

// Without the EDC, a query to chip 4 gets an 'E' packet with code SNAK: byte 1 holds 2, and byte 6
// holds the queried chip 4. BEL is the only control code, and no ACK, NAK or 'A' packet follows.
// Await therefore runs to its deadline and returns timed out.
TEST(SimEdc, AbsentEdcAnswersSnakThroughItsMasterChip) {
  SimRig rig(QStringLiteral("efis-r4-noedc"));
  ASSERT_TRUE(rig.Wake());
  const Exchange x = rig.Send(SimTestClient::Query(4));
  EXPECT_EQ(x.ErrorCode(), "SNAK");
  const QByteArray error = x.Packet('E');
  EXPECT_EQ(error[1], 2);
  EXPECT_EQ(error[6], 4);
  EXPECT_EQ(x.controls, std::vector<uint8_t>{kBel});
  // The error packet is the whole answer: nothing follows it.
  EXPECT_FALSE(x.ack);
  EXPECT_FALSE(x.nak);
}

// EOT to chip 2 restarts the EDC's master chip. A query to chip 4 then gets nothing within 100 ms,
// but 200 ms later it gets its 'C' answer again.
TEST(SimEdc, EdcIsUnreachableWhileItsMasterRestarts) {
  SimRig rig(QStringLiteral("efis-r4"));
  ASSERT_TRUE(rig.Wake());
  EXPECT_TRUE(rig.Send(SimTestClient::Eot(2)).ack);
  EXPECT_TRUE(rig.Send(SimTestClient::Query(4), 100).timedOut);
  rig.clock.SleepMs(200);
  EXPECT_FALSE(rig.Send(SimTestClient::Query(4)).Packet('C').isEmpty());
}

// EOT to chip 1 leaves the loader in Loader mode. Only EOT to chip 0 turns it Off; after
// restartDelayMs it is in Run again, prints its line, and can be woken.
TEST(SimRestart, EotToChipZeroRestartsIntoRunMode) {
  SimRig rig(QStringLiteral("efis-r4"));
  ASSERT_TRUE(rig.Wake());
  EXPECT_TRUE(rig.Send(SimTestClient::Eot(1)).ack);
  EXPECT_EQ(rig.sim->CurrentMode(rig.NowUs()), Mode::Loader);
  EXPECT_TRUE(rig.Send(SimTestClient::Eot(0)).ack);
  EXPECT_EQ(rig.sim->CurrentMode(rig.NowUs()), Mode::Off);
  rig.clock.SleepMs(TestOptions().restartDelayMs);
  EXPECT_EQ(rig.sim->CurrentMode(rig.NowUs()), Mode::Run);
  rig.clock.SleepMs(1000);
  EXPECT_TRUE(rig.port.Read(0).endsWith("\r\n"));
  EXPECT_TRUE(rig.Wake());
}

TEST(SimBadInput, GetsTheLoadersAnswerNeverACrash) {
  // Flipping one bit of the last sealed byte is enough to make the CRC check fail.
  QByteArray badCrc = SealPacket(SimTestClient::Query(0));
  badCrc[71] = static_cast<char>(badCrc[71] ^ 1);
  struct Case {
    const char* what;
    QByteArray bytes;  // as sent, already escaped
    bool nak;
    QByteArray code;
  };
  // Bytes the loader cannot frame are answered by NAK: a bad CRC, garbage, or an unknown control
  // code. A well-framed packet it cannot act on gets an 'E' packet with a four-letter code
  // instead. After every row, a cancel and a plain query must still get an ACK.
  const Case cases[] = {
      {"wrong CRC", Escape(badCrc), true, {}},
      {"garbage", QByteArray(72, 'g'), true, {}},
      {"unknown control code", ControlSequence('Z'), true, {}},
      {"unknown kind", Escape(SealPacket("Z")), false, "PCKT"},
      {"all zeros", Escape(SealPacket({})), false, "PCKT"},
      {"absent chip", Escape(SealPacket(SimTestClient::Query(6))), false, "SNAK"},
      {"chip beyond seven", Escape(SealPacket(SimTestClient::Read(0x7F, 0))), false, "SNAK"},
      {"block beyond chip", Escape(SealPacket(SimTestClient::Read(1, 256))), false, "NUMB"},
      {"write beyond chip", Escape(SealPacket(SimTestClient::Write(2, 0xFFFF, {}))), false, "NUMB"},
      {"device list from a non-master", Escape(SealPacket(SimTestClient::Devices(0, 0))), false, "PCKT"},
      {"switch without a bus", Escape(SealPacket(SimTestClient::Switch(3, 1, 0))), false, "PCKT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimRig rig(QStringLiteral("efis-r4"));
    ASSERT_TRUE(rig.Wake());
    const Exchange x = rig.client.SendRaw(c.bytes);
    EXPECT_EQ(x.nak, c.nak);
    EXPECT_EQ(x.ErrorCode(), c.code);
    EXPECT_FALSE(x.ack);
    // Cancel sends CAN and drops the client's partial packet, so leftovers from rows like the
    // garbage one do not run into the next exchange.
    rig.client.Cancel();
    EXPECT_TRUE(rig.Send(SimTestClient::Query(0)).ack);
  }
}

// Only two devices are listed on efis-r4a's bus, so switching to device 3 fails with NUMB. The
// context stays on the host, as the echoed chip 0 shows.
TEST(SimBadInput, SwitchToAMissingBusDeviceIsRefused) {
  SimRig rig(QStringLiteral("efis-r4a"));
  ASSERT_TRUE(rig.Wake());
  EXPECT_EQ(rig.Send(SimTestClient::Switch(3, 3, 0)).ErrorCode(), "NUMB");
  EXPECT_EQ(rig.Send(SimTestClient::Query(0)).Packet('C')[1], 0);
}

TEST(SimBadInput, RandomBytesLeaveTheLoaderWorking) {
  SimRig rig(QStringLiteral("efis-r4a"));
  ASSERT_TRUE(rig.Wake());
  // The fixed seed makes the 20000 bytes of noise the same on every run.
  std::mt19937 random(7);
  QByteArray noise;
  for (int i = 0; i < 20000; ++i) noise.append(static_cast<char>(random()));
  rig.port.Write(noise);
  rig.clock.SleepMs(5000);
  rig.port.Read(0);
  // Whatever the noise did (even a context switch or a restart), a fresh
  // wake-up and a cancel bring the loader back.
  rig.clock.SleepMs(TestOptions().restartDelayMs + 100);
  // First comes time for any restart the noise caused; then cancel, wake and cancel reset both
  // sides, and Read(200) drains their answers. The switch to device 0 chip 0 puts the host back in
  // context before the final query.
  rig.client.Cancel();
  rig.client.Wake();
  rig.client.Cancel();
  rig.port.Read(200);
  EXPECT_TRUE(rig.Send(SimTestClient::Switch(3, 0, 0)).ack);
  EXPECT_FALSE(rig.Send(SimTestClient::Query(0)).Packet('C').isEmpty());
}

TEST(SimBadInput, CancelDropsAHalfReceivedPacket) {
  SimRig rig(QStringLiteral("efis-r4"));
  ASSERT_TRUE(rig.Wake());
  // Only the first 30 bytes of a sealed packet are sent; without the cancel, the next request
  // would be taken as the rest of it.
  rig.port.Write(SealPacket(SimTestClient::Read(0, 1)).left(30));
  rig.client.Cancel();
  EXPECT_FALSE(rig.Send(SimTestClient::Read(0, 2)).Packet('B').isEmpty());
}

TEST(SimTranscript, RecordsPacketsBothWaysWithTimes) {
  // The file name carries the process id, so test runs side by side do not share a transcript. The
  // rig's scope ends, closing it, before the file is read.
  const QString path = QDir::temp().filePath(QStringLiteral("orvane-sim-transcript-%1.txt").arg(QCoreApplication::applicationPid()));
  QFile::remove(path);
  {
    SimRig rig(QStringLiteral("efis-r4"));
    QString error;
    ASSERT_TRUE(rig.sim->StartTranscript(path, error)) << error.toStdString();
    ASSERT_TRUE(rig.Wake());
    rig.Send(SimTestClient::Query(0));
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  file.remove();
  ASSERT_GE(lines.size(), 5);
  // Each line holds a time in seconds, a direction (<- in, -> out) and an event. Packets are
  // logged as hex bytes, so 51 is 'Q' and 43 is 'C'.
  EXPECT_TRUE(lines[0].endsWith("<- WAKE"));
  EXPECT_TRUE(lines[1].endsWith("-> ACK"));
  EXPECT_TRUE(lines[1].startsWith("0.100000 "));
  EXPECT_TRUE(lines[2].contains("<- PACKET 51 00 00")) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].contains("-> PACKET 43 00 05")) << lines[3].toStdString();
  EXPECT_TRUE(lines[4].endsWith("-> ACK"));
}

}  // namespace
}  // namespace orvane::sim::test
