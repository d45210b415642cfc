#include <gtest/gtest.h>

#include <cstdio>

#include "cli/TerminalUi.h"

namespace orvane {
namespace {

// A terminal whose typed answers are given up front and whose screen is kept.
struct Terminal {
  explicit Terminal(const char* typed) : in(std::tmpfile()), out(std::tmpfile()) {
    std::fputs(typed, in);
    std::rewind(in);
  }
  ~Terminal() {
    std::fclose(in);
    std::fclose(out);
  }
  std::string Screen() {
    std::fflush(out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  FILE* in;
  FILE* out;
};

TEST(TerminalUi, AnswersComeLineByLineAndEndOfInputIsTheSafeAnswer) {
  Terminal t("maybe\n y \nCANCEL\nok\n");
  {
    TerminalUi ui(t.in, t.out);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Proceed?\r\nReally?"), Mb::YesNo, QStringLiteral("Question")), MbAnswer::Yes);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Done."), Mb::Ok, QStringLiteral("Info")), MbAnswer::Ok) << "reads nothing";
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Go on?"), Mb::YesNoCancel, QStringLiteral("Q")), MbAnswer::Cancel);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Go on?"), Mb::OkCancel, QStringLiteral("Q")), MbAnswer::Ok);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Overwrite?"), Mb::YesNo | Mb::IconError, QStringLiteral("Q")), MbAnswer::No);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Continue?"), Mb::OkCancel, QStringLiteral("Q")), MbAnswer::Cancel);
    EXPECT_EQ(ui.HexEntry(QStringLiteral("Enter")), std::nullopt);
  }
  const std::string screen = t.Screen();
  EXPECT_NE(screen.find("== Question ==\nProceed?\nReally?\n[yes/no]\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Please answer [yes/no]"), std::string::npos);
  EXPECT_NE(screen.find("(end of input: no)"), std::string::npos);
  EXPECT_NE(screen.find("(end of input: cancel)"), std::string::npos);
}

}  // namespace
}  // namespace orvane
