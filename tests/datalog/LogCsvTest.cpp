/*
 * Tests data log decoding and CSV export. DecodeField turns masked, signed and scaled field bytes
 * into text. UnwrapLog reorders a ring of hex records so the oldest comes first. WriteLogCsv
 * writes seven layout rows and then one row per sample cycle, and PrimaryLogRecords cuts the log
 * area out of a pasted section. The fixture builds a LogLayout by hand and passes records through
 * UnwrapLog and then WriteLogCsv; one test instead generates a whole section and runs
 * ParseLogHeader, PrimaryLogRecords, UnwrapLog and WriteLogCsv in that order.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "datalog/LogCsv.h"
#include "datalog/LogGenerator.h"
#include "link/HexText.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// A byte string that may hold zero bytes.
template <size_t N>
QByteArray Bytes(const char (&s)[N]) {
  // N counts the literal's terminating zero, so N - 1 drops only that byte: Bytes("\x01\x23\x15")
  // is 3 bytes, and an embedded "\x00" is kept where a QByteArray built from a plain char pointer
  // would stop.
  return QByteArray(s, N - 1);
}

LogField Field(int offset, int size, uint16_t high, uint16_t low, int scale) {
  LogField f;
  f.offset = offset;
  f.size = size;
  f.maskHigh = high;
  f.maskLow = low;
  f.scaleExponent = scale;
  // Must run after both masks are set, since it fills maskWidth and maskShift from them.
  ComputeMaskWidthAndShift(f);
  return f;
}

QString Decode(const LogField& f, const QByteArray& record, int bit = 0, QChar separator = QLatin1Char('.')) {
  // The record goes in as raw bytes plus its length; bit picks the bit of a bit field and
  // separator is the decimal mark for scaled values.
  return DecodeField(f, reinterpret_cast<const uint8_t*>(record.constData()), int(record.size()), bit, separator);
}

// First case worked: bytes 0x01 0x23 at offset 1 read as 0x0123, mask 0xFFF0 keeps 0x0120 = 288
// without shifting it down, and exponent 4 divides by 16 to give 18. Twelve-bit values above half
// the range turn negative (0x801 = 2049 - 4096 = -2047), while 0x800 stays 2048.
TEST(LogField, MasksSignsAndScalesWithoutShifting) {
  const struct {
    LogField field;
    QByteArray record;
    const char* text;
  } cases[] = {
      {Field(1, 2, 0, 0xFFF0, 4), QByteArray("\x00\x01\x23", 3), "18"},       // 0x0120 / 16
      {Field(1, 2, 0, 0x0FFF, 0), QByteArray("\x00\x0F\xFF", 3), "-1"},       // 4095 - 4096
      {Field(1, 2, 0, 0x0FFF, 0), QByteArray("\x00\x08\x00", 3), "2048"},     // half the range stays
      {Field(1, 2, 0, 0x0FFF, 0), QByteArray("\x00\x08\x01", 3), "-2047"},
      {Field(1, 1, 0, 0x0003, 0), QByteArray("\x00\x03", 2), "3"},            // two-bit fields are unsigned
      {Field(1, 2, 0, 0xFFFF, 3), QByteArray("\x00\x00\x05", 3), "0.625"},
      {Field(1, 4, 0x00FF, 0xFFFF, 0), QByteArray("\x00\x12\x34\x56\x78", 5), "3430008"},  // 0x345678
      {Field(1, 4, 0xFFFF, 0xFFFF, 0), QByteArray("\x00\xFF\xFF\xFF\xFE", 5), "-2"},
      {Field(0, 1, 0, 0x00FF, 0), QByteArray("\x7F", 1), "127"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.field, c.record), QLatin1String(c.text)) << c.text;
  // The same 5 / 8 = 0.625 as the sixth case, with a comma passed as the separator.
  EXPECT_EQ(Decode(Field(1, 2, 0, 0xFFFF, 3), QByteArray("\x00\x00\x05", 3), 0, QLatin1Char(',')), QStringLiteral("0,625"));
}

// Bits count from the field's last byte: with bytes 0x81 0x02, bit 1 is bit 1 of 0x02, bit 8 is
// bit 0 of 0x81 and bit 15 is its top bit; bit 16 lies past both bytes and reads 0.
TEST(LogField, BitFieldsCountBitsFromTheLastByte) {
  LogField f = Field(1, 2, 0, 0, 0);
  f.isBitField = true;
  const QByteArray record("\x00\x81\x02", 3);
  const struct {
    int bit;
    const char* value;
  } cases[] = {{0, "0"}, {1, "1"}, {8, "1"}, {15, "1"}, {14, "0"}, {16, "0"}};
  for (const auto& c : cases) EXPECT_EQ(Decode(f, record, c.bit), QLatin1String(c.value)) << c.bit;
}

// Four-byte records of three types: EMS (id 1) with a 12-bit scaled field and a byte, FLG (id 2)
// with one bit field of two labelled bits, and GPS (id 5), which no record here uses.
class LogCsvTest : public ::testing::Test {
 protected:
  LogCsvTest() {
    layout.formatVersion = 4;
    layout.recordSize = 4;
    LogRecordType ems{1, QStringLiteral("EMS"), false, {Field(1, 2, 0, 0xFFF0, 4), Field(3, 1, 0, 0x00FF, 0)}};
    ems.fields[0].name = QStringLiteral("RPM");
    // The quotes in this name come out doubled in the label row.
    ems.fields[1].name = QStringLiteral("OAT \"C\"");
    LogRecordType flags{2, QStringLiteral("FLG"), false, {Field(1, 1, 0, 0, 0)}};
    flags.fields[0].name = QStringLiteral("BITS");
    flags.fields[0].isBitField = true;
    flags.fields[0].bitLabels = {QStringLiteral("LOW"), QStringLiteral("HIGH")};
    LogRecordType never{5, QStringLiteral("GPS"), false, {Field(1, 1, 0, 0xFF, 0)}};
    layout.types = {ems, flags, never};
  }

  QByteArray Csv(const QByteArray& records, const CsvFormat& format = {}) {
    // -1 gives no wrap position, so UnwrapLog finds the wrap itself; WriteLogCsv returns a problem
    // only on failure, so an empty result means the file was written.
    const QByteArray hex = UnwrapLog(BytesToHex(records), -1, layout);
    const QString path = dir.filePath(QStringLiteral("log_datalog.csv"));
    EXPECT_FALSE(WriteLogCsv(layout, hex, path, format));
    return test::ReadAll(path);
  }

  QTemporaryDir dir;
  LogLayout layout;
};

TEST_F(LogCsvTest, WritesLayoutRowsAndOneRowPerSampleCycle) {
  const QByteArray records = test::Record(4, 1, Bytes("\x01\x23\x15")) + test::Record(4, 2, Bytes("\x02")) +  // cycle 1
                             test::Record(4, 1, Bytes("\x00\x10\xF6")) +                               // cycle 2: EMS only
                             test::Record(4, 1, Bytes("\x00\x20\x00")) + test::Record(4, 2, Bytes("\x01")) +  // cycle 3
                             QByteArray(8, '\xFF');
  // The first column is the number of the cycle's last record (2, 3, 5), and each repeat of EMS
  // starts a new row. Row one: 0x0120 / 16 = 18, OAT 0x15 = 21, FLG 0x02 sets HIGH only. In cycle
  // 2, OAT 0xF6 = 246 - 256 = -10, and the FLG bits keep their last values while its raw cell
  // stays empty. Bit columns show the bit's value in the Mask and Divide by rows.
  EXPECT_EQ(Csv(records),
            "\"Byte # in record\",1,3,1,1\r\n"
            "\"# Bytes in record\",2,1,1,1\r\n"
            "\"Mask\",\"0x0000FFF0\",\"0x000000FF\",0x01,0x02\r\n"
            "\"Divide by\",16,1,0x01,0x02\r\n"
            "\"Record Type\",\"EMS\",\"EMS\",\"FLG\",\"FLG\"\r\n"
            "\"Label\",\"RPM\",\"OAT \"\"C\"\"\",\"BITS\",\"BITS\"\r\n"
            "\"Bit Label\",\"(N/A)\",\"(N/A)\",\"LOW\",\"HIGH\",\"EMS raw data\",\"FLG raw data\"\r\n"
            "2,18,21,0,1,\"0x01012315\",\"0x02020000\"\r\n"
            "3,1,-10,0,1,\"0x010010F6\",\r\n"
            "5,2,0,1,0,\"0x01002000\",\"0x02010000\"\r\n");
}

TEST_F(LogCsvTest, DecimalCommaLocaleGetsSemicolonsAndCommas) {
  // Exponent 6 divides by 64, so RPM 0x0120 = 288 / 64 = 4.5, written "4,5" beside the semicolon
  // separator.
  layout.types[0].fields[0].scaleExponent = 6;
  const QByteArray csv =
      Csv(test::Record(4, 1, Bytes("\x01\x23\x15")) + QByteArray(4, '\xFF'), {QLatin1Char(';'), QLatin1Char(',')});
  EXPECT_TRUE(csv.contains("\"Divide by\";64;1\r\n")) << csv.toStdString();
  EXPECT_TRUE(csv.endsWith("\"Bit Label\";\"(N/A)\";\"(N/A)\";\"EMS raw data\"\r\n1;4,5;21;\"0x01012315\"\r\n"))
      << csv.toStdString();  // types that never occur get no columns
}

TEST_F(LogCsvTest, RingIsWrittenFromItsOldestRecord) {
  // Newest records first, then free slots, then the oldest; a partial record at the end.
  const QByteArray ring = test::Record(4, 1, Bytes("\x00\x30\x03")) + QByteArray(4, '\xFF') +
                          test::Record(4, 1, Bytes("\x00\x10\x01")) + test::Record(4, 1, Bytes("\x00\x20\x02")) + "\x01\x02";
  QStringList statuses;
  // UnwrapLog reports one status line, and its result starts at the oldest record, ends with the
  // free slot and drops the two stray bytes.
  const QByteArray hex = UnwrapLog(BytesToHex(ring), -1, layout, [&statuses](const QString& s) { statuses << s; });
  EXPECT_EQ(statuses, QStringList{QStringLiteral("Processing Data Log . . . ")});
  EXPECT_EQ(hex, BytesToHex(test::Record(4, 1, Bytes("\x00\x10\x01")) + test::Record(4, 1, Bytes("\x00\x20\x02")) +
                            test::Record(4, 1, Bytes("\x00\x30\x03")) + QByteArray(4, '\xFF')));
  // seen is set only for types found in the records: EMS here, never FLG.
  EXPECT_TRUE(layout.types[0].seen);
  EXPECT_FALSE(layout.types[1].seen);
  // A ring that never wrapped is left as it is.
  const QByteArray fresh = test::Record(4, 1, Bytes("\x00\x10\x01")) + QByteArray(8, '\xFF');
  EXPECT_EQ(UnwrapLog(BytesToHex(fresh), -1, layout), BytesToHex(fresh));
  // A known wrap position from the download.
  EXPECT_EQ(UnwrapLog(BytesToHex(ring), 17, layout), hex);
}

TEST_F(LogCsvTest, GeneratedLogDecodesToTheValuesItWasMadeFrom) {
  // Both types are named EMS, so the second shows as EMS2 in its raw data column.
  const QVector<test::GenType> types = {{1, "EMS", {{1, 2, 0, 0xFFFF, 2, "MAP"}, {3, 2, 0, 0x0FFF, 0, "CHT"}}},
                                        {2, "EMS", {{1, 4, 0xFFFF, 0xFFFF, 0, "TIME"}}}};
  // An 8-block header of 512 bytes, with a 4-block primary log area starting at block 8.
  QByteArray section = test::HeaderV4(types, 8, 8, 4);
  QByteArray area;
  QList<QByteArray> expected;
  for (int i = 0; i < 20; ++i) {
    const int map = 40 * i + 3;   // quarters
    // cht runs from -300 and is stored as its low 12 bits; for i = 0 that is 0xED4 = 3796, which
    // decodes back as 3796 - 4096 = -300.
    const int cht = i * 37 - 300;  // 12-bit signed
    const uint32_t time = 0x10000000u + uint32_t(i);
    QByteArray ems, clock;
    test::PutWord(ems, map);
    test::PutWord(ems, cht & 0x0FFF);
    test::PutWord(clock, int(time >> 16));
    test::PutWord(clock, int(time & 0xFFFF));
    area += test::Record(5, 1, ems) + test::Record(5, 2, clock);
    // Cycle i ends at record 2i + 2, and MAP has exponent 2, so it reads back divided by 4.
    expected << QByteArray::number(2 * i + 2) + ',' + QByteArray::number(map / 4.0) + ',' + QByteArray::number(cht) +
                    ',' + QByteArray::number(time);
  }
  // Twenty cycles of two 5-byte records make 200 bytes, padded with free-slot bytes to the 256 of
  // four 64-byte blocks.
  section += area.leftJustified(4 * 64, '\xFF');
  LogLayout generated;
  generated.formatVersion = 4;
  generated.sectionBlocks = 8;
  const QByteArray hex = BytesToHex(section);
  ASSERT_FALSE(ParseLogHeader(hex, generated));
  // The log area is cut from the hex text and unwrapped before writing, the same path the fixture
  // takes.
  const QByteArray records = UnwrapLog(PrimaryLogRecords(hex, generated), -1, generated);
  const QString path = dir.filePath(QStringLiteral("generated.csv"));
  ASSERT_FALSE(WriteLogCsv(generated, records, path, {}));
  const QList<QByteArray> rows = test::ReadAll(path).split('\n');
  // Seven layout rows, twenty sample rows and the empty piece after the final line break.
  ASSERT_EQ(rows.size(), 7 + 20 + 1);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(rows[7 + i].startsWith(expected[i] + ',')) << rows[7 + i].toStdString();
  // Splitting at '\n' leaves each row's '\r' in place.
  EXPECT_EQ(rows[6], "\"Bit Label\",\"(N/A)\",\"(N/A)\",\"(N/A)\",\"EMS raw data\",\"EMS2 raw data\"\r");
}

TEST_F(LogCsvTest, FileThatCannotBeWrittenIsReported) {
  const std::optional<LogProblem> problem =
      WriteLogCsv(layout, QByteArray(), dir.filePath(QStringLiteral("no/such/folder.csv")), {});
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->text.startsWith(QStringLiteral("Error saving datalog: "))) << problem->text.toStdString();
  // The failure carries an empty title and text that begins with the fixed prefix.
  EXPECT_EQ(problem->title, QString());
}

TEST(PrimaryLog, TakesTheAreaFromThePastedSection) {
  LogLayout layout;
  layout.sectionStart = 100;
  layout.logStart = 102;
  layout.logLength = 1;
  const QByteArray text = QByteArray(128, 'A') + QByteArray(128, 'B') + QByteArray(128, 'C') + QByteArray(10, 'D');
  // Positions count in blocks of 128 hex characters from sectionStart: block 102 is section block
  // 2, characters 256 to 383, all 'C'.
  EXPECT_EQ(PrimaryLogRecords(text, layout), QByteArray(128, 'C'));
  layout.logLength = -5;  // unknown length: to the end
  EXPECT_EQ(PrimaryLogRecords(text, layout), QByteArray(128, 'C') + QByteArray(10, 'D'));
  layout.logStart = 200;
  // Block 200 is 100 blocks into the section, far past its 394 characters, so nothing is returned.
  EXPECT_EQ(PrimaryLogRecords(text, layout), QByteArray());
}

}  // namespace
}  // namespace orvane
