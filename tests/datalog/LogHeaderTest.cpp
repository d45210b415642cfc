/*
 * Tests ParseLogHeader on hex-encoded headers of format versions 0, 3 and 4 and on corrupt ones,
 * and tests ComputeMaskWidthAndShift on its own. Before each parse the fixture sets the version, a
 * section start of 100 and the section length in blocks, and it keeps the returned problem for the
 * error cases. Version-4 headers come from the generator; older ones are laid out byte by byte.
 */
#include <gtest/gtest.h>

#include "datalog/LogHeader.h"
#include "datalog/LogGenerator.h"
#include "link/HexText.h"

namespace orvane {
namespace {

using test::GenType;

// Width counts the set bits across both halves (0x0101 gives 2, not 9). Shift is the lowest set
// bit of the low half, or of the high half when the low half is zero: 0x00F0 over 0 gives 4, not
// 20.
TEST(LogHeader, MaskWidthAndShiftCountFromTheLowHalfUp) {
  const struct {
    uint16_t high, low;
    int width, shift;
  } cases[] = {{0, 0xFFF0, 12, 4}, {0, 0x0FFF, 12, 0}, {0, 0x0003, 2, 0}, {0x00FF, 0xFFFF, 24, 0},
               {0x0001, 0x8000, 2, 15}, {0x00F0, 0, 4, 4}, {0, 0, 0, 0}, {0, 0x0101, 2, 0}};
  for (const auto& c : cases) {
    LogField f;
    f.maskHigh = c.high;
    f.maskLow = c.low;
    ComputeMaskWidthAndShift(f);
    EXPECT_EQ(f.maskWidth, c.width) << c.high << " " << c.low;
    EXPECT_EQ(f.maskShift, c.shift) << c.high << " " << c.low;
  }
}

class LogHeaderTest : public ::testing::Test {
 protected:
  // True when the header decodes; problem holds why not.
  bool Parse(const QByteArray& header, int version, int sectionBlocks = 0) {
    layout.formatVersion = version;
    layout.sectionStart = 100;
    layout.sectionBlocks = sectionBlocks;
    problem = ParseLogHeader(BytesToHex(header), layout);
    return !problem;
  }
  LogLayout layout;
  std::optional<LogProblem> problem;
};

TEST_F(LogHeaderTest, VersionFourReadsAreasTypesAndNumbersRepeatedNames) {
  const QVector<GenType> types = {
      {3, "EMS", {{1, 2, 0, 0xFFF0, 4, "RPM"}, {3, 1, 0, 0xFF, 0, "OAT"}}},
      {5, "EMS", {{1, 4, 0x00FF, 0xFFFF, 2, "FUEL FLOW"}}},
      {7, "EMS", {}},
      {9, "GPS", {{1, 1, 0, 0x03, 0, "FIX"}}}};
  ASSERT_TRUE(Parse(test::HeaderV4(types, 8, 108, 50), 4, 8));
  EXPECT_EQ(layout.logStart, 108);
  EXPECT_EQ(layout.logLength, 50);
  EXPECT_EQ(layout.minMaxStart, 0);
  EXPECT_EQ(layout.snapshotLength, 0);
  ASSERT_EQ(layout.types.size(), 4);
  EXPECT_EQ(layout.types[0].typeName, QStringLiteral("EMS"));
  // Repeated names are numbered from the second one on, and a type with no fields still takes a
  // number.
  EXPECT_EQ(layout.types[1].typeName, QStringLiteral("EMS2"));
  EXPECT_EQ(layout.types[2].typeName, QStringLiteral("EMS3"));
  EXPECT_EQ(layout.types[3].typeName, QStringLiteral("GPS"));
  EXPECT_EQ(layout.types[1].typeId, 5);
  EXPECT_EQ(layout.types[1].fields[0].name, QStringLiteral("FUEL FLOW"));
  EXPECT_EQ(layout.types[1].fields[0].maskWidth, 24);
  EXPECT_FALSE(layout.types[0].fields[0].isBitField);
  // Record size 5 matches the furthest field end, FUEL FLOW's offset 1 plus size 4; HeaderBytes
  // 512 is the 8 header blocks of 64 bytes.
  EXPECT_EQ(layout.recordSize, 5);
  EXPECT_EQ(layout.HeaderBytes(), 512);
}

TEST_F(LogHeaderTest, OldVersionsHaveFixedNamesBitFieldsAndNoOtherAreas) {
  QByteArray header;
  header += char(2);                                   // two types
  header += QByteArray("\0\x02", 2);                   // unused byte, two fields
  // Each field is offset, size, high and low mask words and scale exponent, followed by a 12-byte
  // zero-padded name.
  header += QByteArray("\x01\x02\x00\x00\xFF\xF0\x04", 7) + QByteArray("RPM").leftJustified(12, '\0');
  header += QByteArray("\x03\x01\x00\x00\x00\x00\x00", 7) + QByteArray("FLAGS").leftJustified(12, '\0');
  header += QByteArray("\0\x01", 2);
  header += QByteArray("\x01\x01\x00\x00\x00\x00\x00", 7) + QByteArray("ALARM").leftJustified(12, '\0');
  // Each label block follows a 4-byte length (15, then 2); labels are read up to an empty one, so
  // "junk" after the double zero never appears.
  const QByteArray flags("LOW\0HIGH\0\0junk", 15);
  const QByteArray alarm("A\0", 2);
  header += QByteArray("\0\0\0\x0F", 4) + flags + QByteArray("\0\0\0\x02", 4) + alarm;
  ASSERT_TRUE(Parse(header.leftJustified(4096, '\0'), 3, 200));
  // From sectionStart 100 and a 4096-byte header of 64 blocks, the log starts at block 164 and
  // takes the remaining 200 - 64 = 136 blocks.
  EXPECT_EQ(layout.logStart, 164);
  EXPECT_EQ(layout.logLength, 136);
  EXPECT_EQ(layout.minMaxStart, kNoLogArea);
  EXPECT_EQ(layout.snapshotLength, kNoLogArea);
  ASSERT_EQ(layout.types.size(), 2);
  EXPECT_EQ(layout.types[0].typeName, QStringLiteral("EMS"));
  EXPECT_EQ(layout.types[1].typeName, QStringLiteral("Alerts"));
  EXPECT_EQ(layout.types[1].typeId, 1);
  // FLAGS has both masks zero and comes out as a bit field carrying the labels above.
  EXPECT_TRUE(layout.types[0].fields[1].isBitField);
  EXPECT_EQ(layout.types[0].fields[1].bitLabels, (QStringList{"LOW", "HIGH"}));
  EXPECT_EQ(layout.types[1].fields[0].bitLabels, QStringList{"A"});
  EXPECT_EQ(layout.HeaderBytes(), 4096);
}

TEST_F(LogHeaderTest, VersionZeroHasOneUnnamedTypeAndEmptyAreas) {
  QByteArray header = QByteArray("\0\x01", 2) + QByteArray("\x00\x02\x00\x00\xFF\xFF\x00", 7) + QByteArray(12, '\0');
  ASSERT_TRUE(Parse(header, 0, 70));
  ASSERT_EQ(layout.types.size(), 1);
  EXPECT_EQ(layout.types[0].typeName, QString());
  EXPECT_EQ(layout.types[0].typeId, 0);
  EXPECT_EQ(layout.recordSize, 2);
  EXPECT_EQ(layout.minMaxStart, 0);
  // With no type count, the header starts at the skipped byte and field count; logLength 6 is 70 -
  // 64, the same 64-block header as version 3.
  EXPECT_EQ(layout.logLength, 6);
}

TEST_F(LogHeaderTest, CorruptHeadersAreReported) {
  const QVector<GenType> one = {{1, "EMS", {{1, 2, 0, 0xFFFF, 0, "RPM"}}}};
  // The type follows the count at byte 322: id, name and field count fill bytes 323 to 328, then
  // its 19-byte field runs from 329 to 347, so cutting at 340 ends inside it.
  QByteArray tooMany = test::HeaderV4(one, 8, 0, 0);
  // Byte 322 is the type count as the generator writes it.
  tooMany[322] = 21;
  // A type with no fields leaves a record size of 0.
  QByteArray noRecords = test::HeaderV4({{1, "EMS", {}}}, 8, 0, 0);
  // One type, a skipped byte and one zero-mask field, then a label block whose length word asks
  // for 4096 bytes when only one follows.
  QByteArray labelsPastEnd = QByteArray("\x01\0\x01", 3) + QByteArray("\x01\x01\0\0\0\0\0", 7) + QByteArray(12, 'F') +
                             QByteArray("\0\0\x10\0", 4) + "A";
  const struct {
    const char* name;
    QByteArray header;
    int version;
    const char* title;
    const char* text;
  } cases[] = {
      {"21 types", tooMany, 4, "Corrupt", "Datalog is corrupt: too many record types."},
      {"record size 0", noRecords, 4, "No valid DataLog", "Instrument does not contain a valid DataLog"},
      {"no types", QByteArray(1, '\0'), 2, "No valid DataLog", "Instrument does not contain a valid DataLog"},
      {"cut in a field", test::HeaderV4(one, 8, 0, 0).left(340), 4, "Corrupt", "Datalog is corrupt: the header ends"},
      {"labels past the end", labelsPastEnd, 3, "Corrupt", "Datalog is corrupt: the header ends"},
      {"empty", QByteArray(), 1, "Corrupt", "Datalog is corrupt: the header ends"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(Parse(c.header, c.version, 8)) << c.name;
    EXPECT_EQ(problem->title, QLatin1String(c.title)) << c.name;
    EXPECT_TRUE(problem->text.startsWith(QLatin1String(c.text))) << c.name << ": " << problem->text.toStdString();
  }
}

}  // namespace
}  // namespace orvane
