#include <gtest/gtest.h>

#include <cstdio>

#include "control/PowerUser.h"
#include "control/Shell.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// A port that tells on standard error when it is closed: the one trace a
// process that ends at once leaves.
class TellingPort final : public SerialPort {
 public:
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
  qsizetype BytesWaiting() override { return 0; }

 private:
  bool open_ = false;
};

TEST(PowerUser, JustDieClosesThePortAndEndsAtOnce) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  TellingPort port;
  QString why;
  port.Open(1, why);
  t.program->port = &port;
  EXPECT_EXIT(JustDie(*t.program), ::testing::ExitedWithCode(0), "^port closed\n$");
}

TEST(PowerUser, CrcToolFiltersTheInputAndAnswersInSixLines) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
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
  EXPECT_EQ(FilterHexInput(QStringLiteral("ab,cd-ZZ 0\n9g")), "ABCD09");
  EXPECT_EQ(FilterHexInput(QString(257, QLatin1Char('f'))).size(), 257);
  EXPECT_EQ(FilterHexInput(QStringLiteral("7")), "7");
  EXPECT_EQ(CrcToolText("").left(12), QStringLiteral("CRC: \r\n0 (de"));
}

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
  p.settings.powerUserDev = true;
  TitleDoubleClicked(p, TitleLabel::Label1);
  TitleDoubleClicked(p, TitleLabel::Label1);  // out of sequence: counts as a new first click
  TitleDoubleClicked(p, TitleLabel::Label2);
  t.ui.ExpectBox(QStringLiteral("Power user mode"), QStringLiteral("Program is now in power user mode"), MbAnswer::Ok);
  TitleDoubleClicked(p, TitleLabel::Label2);
  EXPECT_TRUE(p.settings.powerUserMode);
  EXPECT_EQ(p.mainWindow.actions.first().text, QStringLiteral("Upload Firmware/Settings Backup"));
  EXPECT_TRUE(PowerUserControlsFor(p.settings).justDie);

  t.ui.ExpectBox(QStringLiteral("Normal user mode"), QStringLiteral("Program is now in normal user mode"), MbAnswer::Ok);
  for (TitleLabel label : {TitleLabel::Label1, TitleLabel::Label2, TitleLabel::Label2}) TitleDoubleClicked(p, label);
  EXPECT_FALSE(p.settings.powerUserMode);
  EXPECT_FALSE(PowerUserControlsFor(p.settings).crc) << "developer tools go with power-user mode";
  EXPECT_EQ(p.mainWindow.actions.first().text, QStringLiteral("Detect Firmware Version"));
}

}  // namespace
}  // namespace orvane
