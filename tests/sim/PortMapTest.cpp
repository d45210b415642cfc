// The port map file: numbers to device paths, kept across runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/PortMap.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// Saving and loading one map must give back the same entries.
TEST(PortMap, RoundTripsThroughItsFile) {
  QTemporaryDir dir;
  // FilePath puts the file named CommPorts.ini in the folder it is given.
  const QString path = PortMap::FilePath(dir.path());
  EXPECT_TRUE(path.endsWith(QStringLiteral("/CommPorts.ini")));
  PortMap map;
  ASSERT_TRUE(map.Load(path));  // no file yet: empty
  EXPECT_TRUE(map.Entries().isEmpty());
  EXPECT_TRUE(map.Set(3, QStringLiteral("/dev/serial/by-id/usb-Adapter_A1-if00")));
  EXPECT_TRUE(map.Set(42, QStringLiteral("/dev/pts/7")));
  ASSERT_TRUE(map.Save(path));
  // Save writes the entries in ascending number order, one "number=path" per line, each ended by
  // CRLF.
  EXPECT_EQ(test::ReadAll(path), "3=/dev/serial/by-id/usb-Adapter_A1-if00\r\n42=/dev/pts/7\r\n");

  PortMap again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(again.Entries(), map.Entries());
  again.Remove(42);
  // Entry gives an empty string for a number that was removed.
  EXPECT_EQ(again.Entry(42), QString());
}

// A number with no entry n falls back to /dev/ttyS(n-1): 1 gives ttyS0 and 99 gives ttyS98.
TEST(PortMap, NumbersWithoutAnEntryFallBackToTheSerialPorts) {
  PortMap map;
  map.Set(2, QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(map.DevicePath(2), QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(map.DevicePath(1), QStringLiteral("/dev/ttyS0"));
  EXPECT_EQ(map.DevicePath(99), QStringLiteral("/dev/ttyS98"));
}

TEST(PortMap, RefusesWhatIsNoPortEntry) {
  PortMap map;
  // Only numbers 1 to 99 are taken, so 0 and 100 are refused.
  EXPECT_FALSE(map.Set(0, QStringLiteral("/dev/ttyUSB0")));
  EXPECT_FALSE(map.Set(100, QStringLiteral("/dev/ttyUSB0")));
  // A path must be absolute, and it must not hold a line break.
  EXPECT_FALSE(map.Set(5, QStringLiteral("ttyUSB0")));
  EXPECT_FALSE(map.Set(5, QStringLiteral("/dev/tty\nUSB0")));

  QTemporaryDir dir;
  const QString path = PortMap::FilePath(dir.path());
  // The file mixes spaces around key and value, a blank line, LF and CRLF endings, numbers out of
  // range, a relative path, a line with no '=', an empty key and a key that is no number. Only 4
  // and 9 survive, with their spaces trimmed.
  test::WriteAll(path, " 4 = /dev/ttyACM0 \n\n0=/dev/x\n100=/dev/y\n7=relative\nnonsense\n=/dev/z\nx=/dev/w\r\n9=/dev/ttyUSB1\r\n");
  ASSERT_TRUE(map.Load(path));
  EXPECT_EQ(map.Entries(), (QMap<int, QString>{{4, QStringLiteral("/dev/ttyACM0")}, {9, QStringLiteral("/dev/ttyUSB1")}}));
}

// The ports the search passes over travel in the same file, on a line that
// is no port entry (a reader that does not know it passes it over).
TEST(PortMap, KeepsThePortsNeverSearched) {
  QTemporaryDir dir;
  const QString path = PortMap::FilePath(dir.path());
  PortMap map;
  map.Set(3, QStringLiteral("/dev/ttyUSB0"));
  // A number can carry a path and also be never searched. The range is the same 1 to 99 as for
  // Set.
  EXPECT_TRUE(map.SetNeverSearch(12, true));
  EXPECT_TRUE(map.SetNeverSearch(3, true));
  EXPECT_FALSE(map.SetNeverSearch(0, true));
  EXPECT_FALSE(map.SetNeverSearch(100, true));
  ASSERT_TRUE(map.Save(path));
  // The NeverSearch line follows the entries and lists its numbers in ascending order, joined by
  // commas.
  EXPECT_EQ(test::ReadAll(path), "3=/dev/ttyUSB0\r\nNeverSearch=3,12\r\n");

  PortMap again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(again.Entries(), map.Entries()) << "the line is no entry";
  for (int n = PortMap::kFirstPort; n <= PortMap::kLastPort; ++n)
    EXPECT_EQ(again.NeverSearch(n), n == 3 || n == 12) << n;
  again.SetNeverSearch(3, false);
  again.SetNeverSearch(12, false);
  ASSERT_TRUE(again.Save(path));
  // With no port left unsearched, the NeverSearch line is left out of the file.
  EXPECT_EQ(test::ReadAll(path), "3=/dev/ttyUSB0\r\n");

  // The key is read without regard to case and spaces around items are allowed. An item that is no
  // number or lies outside 1 to 99 is dropped.
  test::WriteAll(path, "neversearch = 5, x,0, 7 ,150\n");
  ASSERT_TRUE(again.Load(path));
  EXPECT_TRUE(again.NeverSearch(5) && again.NeverSearch(7));
  EXPECT_FALSE(again.NeverSearch(0) || again.NeverSearch(150) || again.NeverSearch(1));
}

}  // namespace
}  // namespace orvane
