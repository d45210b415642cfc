/*
 * Checks the power-user tools driven through a scripted user interface. The interface answers
 * prompts and message boxes from a queue filled beforehand by Expect and ExpectBox, so each test
 * queues its answers before calling the tool, and VerifyAllAnswered confirms the queue was used
 * up. Covered are the immediate exit that still closes the serial port, the CRC calculator with
 * its hex filter and portent text, the title double-click gesture that toggles power-user mode,
 * and the "Parse Datalog" tool that turns pasted hex into a CSV file or writes nothing when the
 * user backs out.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "control/PowerUser.h"
#include "control/Shell.h"
#include "datalog/LogGenerator.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// A port that tells on standard error when it is closed: the one trace a
// process that ends at once leaves.
class TellingPort final : public SerialPort {
 public:
  // Open always succeeds and only marks the port open; Close prints its line only when the port
  // was open, so a second Close prints nothing.
  bool Open(int, QString&) override { return open_ = true; }
  void Close() override {
    if (open_) std::fputs("port closed\n", stderr);
    open_ = false;
  }
  bool IsOpen() const override { return open_; }
  int PortNumber() const override { return 1; }
  bool Configure(const LineSettings&) override { return true; }
  LineSettings Settings() const override { return {}; }
  bool Write(const QByteArray&) override { return true; }
  QByteArray Read(int, qsizetype) override { return {}; }
  bool ReadFailed() const override { return false; }

 private:
  bool open_ = false;
};

// EXPECT_EXIT runs JustDie in a child process; the anchored pattern requires standard error to
// hold exactly the one "port closed" line and the exit code to be 0.
TEST(PowerUser, JustDieClosesThePortAndEndsAtOnce) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  TellingPort port;
  QString why;
  // The port is opened first because TellingPort reports only a Close of an open port.
  port.Open(1, why);
  t.program->port = &port;
  EXPECT_EXIT(JustDie(*t.program), ::testing::ExitedWithCode(0), "^port closed\n$");
}

TEST(PowerUser, CrcToolFiltersTheInputAndAnswersInSixLines) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  // The pasted "61 62 63\r\n" is filtered down to its hex digits, which is why the answer reports
  // a length of 6.
  t.ui.Expect({PromptKind::HexEntry, {}, QStringLiteral("Enter Hex String to find CRC for"), QStringLiteral("61 62 63\r\n")});
  t.ui.ExpectBox(QString(),
                 QStringLiteral("CRC: \r\n7908 (dec)\r\n1EE4 (hex)\r\nLength: 6\r\n\r\n"
                                "This CRC portends tremendous distress in your near future"),
                 MbAnswer::Ok);
  RunCrcTool(*t.program);
  // Closing the window without "OK" asks nothing further.
  t.ui.Expect({PromptKind::HexEntry, {}, {}, {}});
  RunCrcTool(*t.program);
}

TEST(PowerUser, HexFilterKeepsEveryDigitAndNothingElse) {
  // Lower-case digits are upper-cased, and letters beyond F, spaces, punctuation and line breaks
  // are dropped.
  EXPECT_EQ(FilterHexInput(QStringLiteral("ab,cd-ZZ 0\n9g")), "ABCD09");
  // 257 digits come through untouched, so the filter does not cut long input.
  EXPECT_EQ(FilterHexInput(QString(257, QLatin1Char('f'))).size(), 257);
  EXPECT_EQ(FilterHexInput(QStringLiteral("7")), "7");
  // Empty input still gives the full answer text, with a CRC of 0.
  EXPECT_EQ(CrcToolText("").left(12), QStringLiteral("CRC: \r\n0 (de"));
}

// 7921 here and 7908 in the CRC test above both pick the "tremendous distress" phrase.
TEST(PowerUser, PortentTextPicksByRemainders) {
  EXPECT_EQ(PortentText(0), QStringLiteral("portends great pain in your near future"));
  EXPECT_EQ(PortentText(7921), QStringLiteral("portends tremendous distress in your near future"));
  EXPECT_EQ(PortentText(23), QStringLiteral("portends possible anguish in your near future"));
}

TEST(PowerUser, GestureTogglesTheModeAndAWrongClickStartsOver) {
  test::TestProgram t;
  Program& p = *t.program;
  ASSERT_TRUE(StartUp(p));
  SelectProduct(p, 0);
  // The gesture is tried only after the developer setting is switched on.
  p.settings.powerUserDev = true;
  TitleDoubleClicked(p, TitleLabel::Label1);
  // A second Label1 click where Label2 was due does not cancel the gesture: it is taken as a fresh
  // first click, so the sequence continues from here.
  TitleDoubleClicked(p, TitleLabel::Label1);  // out of sequence: counts as a new first click
  TitleDoubleClicked(p, TitleLabel::Label2);
  // The mode box is queued before the final click, which is the one that completes the Label1,
  // Label2, Label2 sequence and shows it.
  t.ui.ExpectBox(QStringLiteral("Power user mode"), QStringLiteral("Program is now in power user mode"), MbAnswer::Ok);
  TitleDoubleClicked(p, TitleLabel::Label2);
  EXPECT_TRUE(p.settings.powerUserMode);
  // Switching mode rebuilds the action list of the selected product, so its first entry changes.
  EXPECT_EQ(p.mainWindow.actions.first().text, QStringLiteral("Upload Firmware/Settings Backup"));
  EXPECT_TRUE(PowerUserControlsFor(p.settings).justDie);

  t.ui.ExpectBox(QStringLiteral("Normal user mode"), QStringLiteral("Program is now in normal user mode"), MbAnswer::Ok);
  // The same three-click sequence toggles back to normal mode and shows the queued box.
  for (TitleLabel label : {TitleLabel::Label1, TitleLabel::Label2, TitleLabel::Label2}) TitleDoubleClicked(p, label);
  EXPECT_FALSE(p.settings.powerUserMode);
  EXPECT_FALSE(PowerUserControlsFor(p.settings).crc) << "developer tools go with power-user mode";
  EXPECT_EQ(p.mainWindow.actions.first().text, QStringLiteral("Detect Firmware Version"));
}

// "Parse Datalog": a pasted version-4 section (8 header blocks at block 100,
// the log in block 108) becomes a CSV file; each way out of its questions
// writes nothing.
class ParseDatalogToolTest : public ::testing::Test {
 protected:
  // Builds one log type with a single RPM field and two records of 2300 and 2400, pads the records
  // with 0xFF to 64 bytes after the version-4 header, and keeps the whole as space-separated hex,
  // as the user would paste it.
  void SetUp() override {
    ASSERT_TRUE(StartUp(*t.program));
    const QVector<test::GenType> types = {{1, "EMS", {{1, 2, 0, 0xFFFF, 0, "RPM"}}}};
    QByteArray rpm2300, rpm2400;
    test::PutWord(rpm2300, 2300);
    test::PutWord(rpm2400, 2400);
    const QByteArray records = test::Record(3, 1, rpm2300) + test::Record(3, 1, rpm2400);
    hex = QString::fromLatin1((test::HeaderV4(types, 8, 108, 1) + records.leftJustified(64, '\xFF')).toHex(' '));
  }
  // The CSV goes into the temporary folder, so each test starts without it.
  QString Csv() const { return dir.filePath(QStringLiteral("pasted.csv")); }
  // Queues the pasted hex and the chosen save path; the third field of the save prompt is the file
  // name the tool offers.
  void ExpectHexAndFile() {
    t.ui.Expect({PromptKind::HexEntry, {}, QStringLiteral("Enter Hex String of data log"), hex});
    t.ui.Expect({PromptKind::SaveFile, {}, QStringLiteral("EFIS-R4_datalog.csv"), Csv()});
  }
  // Queues one input-box answer; the initial text is the prompt line and the default value, joined
  // by a line break.
  void ExpectNumber(const char* title, const char* initial, const QString& answer) {
    t.ui.Expect({PromptKind::InputBox, QLatin1String(title), QLatin1String(initial), answer});
  }

  test::TestProgram t;
  QTemporaryDir dir;
  QString hex;
};

TEST_F(ParseDatalogToolTest, VersionFourSectionBecomesACsvFile) {
  ExpectHexAndFile();
  ExpectNumber("Enter Version", "\n1", QStringLiteral("4"));
  ExpectNumber("Enter Start Location", "Please Enter Datalog Start Location\n0", QStringLiteral("100"));
  // The blocks answer is given with spaces around it, and the tool still accepts it.
  ExpectNumber("Enter Number of Blocks", "Please Enter Datalog Number of Blocks\n0", QStringLiteral(" 8 "));
  t.ui.ExpectBox(QStringLiteral("Log File Created"), QStringLiteral("Log file created: \r\n\r\n") + Csv(), MbAnswer::Ok);
  RunParseDatalogTool(*t.program);
  t.ui.VerifyAllAnswered();
  // Rows are split on '\n', so each keeps its trailing '\r'; rows 7 and 8 are the two records,
  // each with its RPM and a quoted hex location.
  const QList<QByteArray> rows = test::ReadAll(Csv()).split('\n');
  ASSERT_GE(rows.size(), 9);
  EXPECT_EQ(rows[7], "1,2300,\"0x0108FC\"\r");
  EXPECT_EQ(rows[8], "2,2400,\"0x010960\"\r");
}

TEST_F(ParseDatalogToolTest, EveryWayOutWritesNothing) {
  struct Case {
    const char* test;
    std::function<void()> expect;
  };
  const Case cases[] = {
      {"hex window closed", [&] { t.ui.Expect({PromptKind::HexEntry, {}, {}, {}}); }},
      {"no file chosen",
       [&] {
         t.ui.Expect({PromptKind::HexEntry, {}, {}, hex});
         t.ui.Expect({PromptKind::SaveFile, {}, {}, {}});
       }},
      {"version box cancelled",
       [&] {
         ExpectHexAndFile();
         ExpectNumber("Enter Version", "", {});
       }},
      {"negative version",
       [&] {
         ExpectHexAndFile();
         ExpectNumber("Enter Version", "", QStringLiteral("-3"));
         t.ui.ExpectBox(QStringLiteral("Invalid Version"), QStringLiteral("Invalid Version"), MbAnswer::Ok);
       }},
      {"version that is no number",
       [&] {
         ExpectHexAndFile();
         ExpectNumber("Enter Version", "", QStringLiteral("four"));
         t.ui.ExpectBox(QStringLiteral("Invalid Version"), QStringLiteral("Invalid Version"), MbAnswer::Ok);
       }},
      {"start that is no number",
       [&] {
         ExpectHexAndFile();
         ExpectNumber("Enter Version", "", QStringLiteral("4"));
         ExpectNumber("Enter Start Location", "", QStringLiteral("block 100"));
         // The blocks question is still asked after an unusable start: the numbers are checked
         // only once all three are in.
         ExpectNumber("Enter Number of Blocks", "", QStringLiteral("2"));
         t.ui.ExpectBox(QStringLiteral("Invalid Number"), QStringLiteral("whole numbers"), MbAnswer::Ok);
       }},
      {"blocks box cancelled",
       [&] {
         ExpectHexAndFile();
         ExpectNumber("Enter Version", "", QStringLiteral("4"));
         ExpectNumber("Enter Start Location", "", QStringLiteral("100"));
         ExpectNumber("Enter Number of Blocks", "", {});
       }},
  };
  // Every case reuses the same fixture and folder, so the file check after each case also shows
  // that no earlier case left a file.
  for (const Case& c : cases) {
    c.expect();
    RunParseDatalogTool(*t.program);
    t.ui.VerifyAllAnswered();
    EXPECT_FALSE(QFile::exists(Csv())) << c.test;
  }
  // A file that exists is kept when the user says no.
  test::WriteAll(Csv(), "kept");
  // No number prompts are queued after the refusal, so the tool must stop right after the
  // "Operation Canceled" box.
  ExpectHexAndFile();
  t.ui.ExpectBox(QStringLiteral("File exists. Overwrite?"), Csv(), MbAnswer::No);
  t.ui.ExpectBox(QStringLiteral("Operation Canceled"), QStringLiteral("Operation Canceled"), MbAnswer::Ok);
  RunParseDatalogTool(*t.program);
  t.ui.VerifyAllAnswered();
  EXPECT_EQ(test::ReadAll(Csv()), "kept");
}

}  // namespace
}  // namespace orvane
