// Flash survives a restart of the simulator through its image files; sectors
// erase as a whole; the firmware clears a data log it was asked to clear.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "SimTestClient.h"

namespace orvane::sim::test {
namespace {

// The first rig writes one block on the host and, after switching master chip 3 to bus device 1
// chip 0, one block on that device. Leaving the scope destroys the rig. The second rig uses the
// same directory, so it must find both blocks again: the host block over the wire, and the bus
// block straight from device 1 chip 0's flash.
TEST(SimPersistence, WritesSurviveARestartOfTheSimulator) {
  QTemporaryDir dir;
  const QByteArray hostBlock(kBlockBytes, 'h');
  const QByteArray busBlock(kBlockBytes, 'b');
  {
    SimRig rig(QStringLiteral("efis-r4a"), TestOptions(), dir.path());
    ASSERT_TRUE(rig.Wake());
    EXPECT_TRUE(rig.Send(SimTestClient::Write(0, 3000, hostBlock)).ack);
    EXPECT_TRUE(rig.Send(SimTestClient::Switch(3, 1, 0)).ack);
    EXPECT_TRUE(rig.Send(SimTestClient::Write(3, 200, busBlock)).ack);
  }
  // There is one image file for the host instrument and one for the bus device it reached, and
  // each is named with its serial.
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("efis-r4a_sn52001.img"))));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("servo_sn3101.img"))));
  {
    SimRig rig(QStringLiteral("efis-r4a"), TestOptions(), dir.path());
    ASSERT_TRUE(rig.Wake());
    // A read's answer is the 'B' packet, whose block data starts at kBlockDataOffset.
    EXPECT_EQ(rig.Send(SimTestClient::Read(0, 3000)).Packet('B').mid(kBlockDataOffset, kBlockBytes), hostBlock);
    EXPECT_EQ(rig.sim->ReadFlash(1, 0, 200), busBlock);
  }
  // A fresh start makes the images from the preset again.
  std::optional<InstrumentModel> instrument = BuildPreset(QStringLiteral("efis-r4a"));
  // This is the preset's own block 3000 of chip 0, at byte offset 3000 * kBlockBytes in the
  // model's flash array.
  const QByteArray original = instrument->flash[0].mid(3000 * kBlockBytes, kBlockBytes);
  QString error;
  // The true argument is what sets the stored 'h' block aside: block 3000 must read as the preset
  // made it, not as the first rig wrote it.
  std::unique_ptr<Device> device = Device::Create(std::move(*instrument), dir.path(), true, error);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->ReadBlock(0, 3000), original);
}

// Two damaged images are tried against a valid one. In the first, only the header line is
// replaced. In the second, the file is one byte short. Each must make Create fail with an error
// that points to the --fresh option.
TEST(SimPersistence, ImagesOfAnotherInstrumentOrCutShortAreRefused) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("servo_sn3101.img"));
  QString error;
  // A first Create in the empty directory leaves the servo's image file for the test to damage.
  ASSERT_TRUE(Device::Create(*BuildPreset(QStringLiteral("servo")), dir.path(), false, error));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QByteArray whole = file.readAll();
  // The first variant keeps everything after the first newline and swaps only the header. The
  // second drops the last byte.
  for (const QByteArray& damaged : {QByteArray("ORVANE-SIM-IMAGE 1 servo type=9 serial=3101 blocks=512\n") + whole.mid(whole.indexOf('\n') + 1),
                                    whole.left(whole.size() - 1)}) {
    // readAll left the position at the end, so the file is truncated and rewound before each
    // damaged copy is written.
    file.resize(0);
    file.seek(0);
    file.write(damaged);
    file.flush();
    // Clearing error makes the --fresh check see only this attempt's message.
    error.clear();
    EXPECT_FALSE(Device::Create(*BuildPreset(QStringLiteral("servo")), dir.path(), false, error));
    EXPECT_TRUE(error.contains(QStringLiteral("--fresh"))) << error.toStdString();
  }
}

// Wire chip 1 is read here as device 0 chip 1. Writing block 129, which is not a sector's first
// block, leaves block 200 alone. Writing block 128 erases the whole sector first, so the 'm' just
// written to block 129 and the old block 200 both read 0xFF.
TEST(SimPersistence, WritingASectorsFirstBlockErasesTheSector) {
  SimRig rig(QStringLiteral("nx-adahrs-1"));
  ASSERT_TRUE(rig.Wake());
  // Sector 1 of chip 2 holds blocks 128-255 and firmware from block 128 on.
  const QByteArray before = rig.sim->ReadFlash(0, 1, 200);
  // Block 200 must hold data before the writes; otherwise the erase checks would pass with nothing
  // having happened.
  ASSERT_NE(before, QByteArray(kBlockBytes, '\xFF'));
  EXPECT_TRUE(rig.Send(SimTestClient::Write(1, 129, QByteArray(kBlockBytes, 'm'))).ack);
  EXPECT_EQ(rig.sim->ReadFlash(0, 1, 200), before);
  EXPECT_TRUE(rig.Send(SimTestClient::Write(1, 128, QByteArray(kBlockBytes, 'f'))).ack);
  EXPECT_EQ(rig.sim->ReadFlash(0, 1, 129), QByteArray(kBlockBytes, '\xFF'));
  EXPECT_EQ(rig.sim->ReadFlash(0, 1, 200), QByteArray(kBlockBytes, '\xFF'));
  // The next sector keeps its contents.
  EXPECT_NE(rig.sim->ReadFlash(0, 1, 256), QByteArray(kBlockBytes, '\xFF'));
}

// ringStart is the first block of the 512-block log ring that the checks sample. Writing the text
// there and then sending EOT to chip 0 restarts the instrument, and the ring must come back fully
// erased.
TEST(SimPersistence, LogClearedByRequestIsEmptyAfterTheRestart) {
  SimRig rig(QStringLiteral("ems-r4"));
  const int ringStart = 6144 + 16;
  // The ring is checked for data before any request, so 0xFF afterwards can only come from the
  // clearing.
  ASSERT_NE(rig.sim->ReadFlash(0, 0, ringStart), QByteArray(kBlockBytes, '\xFF'));
  ASSERT_TRUE(rig.Wake());
  EXPECT_TRUE(rig.Send(SimTestClient::Write(0, ringStart, QByteArray("REINITIALIZE ME ").repeated(4))).ack);
  EXPECT_TRUE(rig.Send(SimTestClient::Eot(0)).ack);
  // Sleeping restartDelayMs on the manual clock carries time past the restart, which the mode
  // check then confirms.
  rig.clock.SleepMs(TestOptions().restartDelayMs);
  EXPECT_EQ(rig.sim->CurrentMode(rig.NowUs()), Simulator::Mode::Run);
  // Blocks 0, 1, 100 and 511 cover both ends of the ring; the << b names the failing block.
  for (int b : {0, 1, 100, 511}) EXPECT_EQ(rig.sim->ReadFlash(0, 0, ringStart + b), QByteArray(kBlockBytes, '\xFF')) << b;
  // The min/max ring right after it is untouched.
  EXPECT_NE(rig.sim->ReadFlash(0, 0, ringStart + 512), QByteArray(kBlockBytes, '\xFF'));
}

}  // namespace
}  // namespace orvane::sim::test
