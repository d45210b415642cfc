#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include "cli/TerminalUi.h"
#include "link/Packet.h"
#include "shell/Program.h"
#include "support/ManualClock.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// A terminal whose typed answers are given up front and whose screen is kept.
std::string Contents(FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

struct Terminal {
  explicit Terminal(const char* typed) : in(std::tmpfile()), out(std::tmpfile()), progress(std::tmpfile()) {
    std::fputs(typed, in);
    std::rewind(in);
  }
  ~Terminal() {
    std::fclose(in);
    std::fclose(out);
    std::fclose(progress);
  }
  std::string Screen() { return Contents(out); }
  FILE* in;
  FILE* out;
  FILE* progress;  // standard error when it is no terminal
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

// At the end of input each question gets the answer that leads out of the
// operation: yes where its box says the question is whether to give up,
// whatever words the text uses.
TEST(TerminalUi, EndOfInputTakesTheAnswerThatEndsTheOperation) {
  struct Case {
    const char* title;
    const char* text;
    int style;
    int ending;
  };
  const Case cases[] = {
      {"Invalid Directory", "Invalid Directory. Do you wish to cancel this operation?", Mb::YesNo | Mb::YesEnds,
       MbAnswer::Yes},
      {"Cancel backup of Servo?", "Do you want to cancel this backup of your Servo (S/N 3101)?",
       Mb::YesNo | Mb::YesEnds, MbAnswer::Yes},
      {"Abort?", "Unable to communicate with chip #2\r\nAbort?", Mb::YesNo | Mb::YesEnds | Mb::IconError,
       MbAnswer::Yes},
      {"Load wrong productID?", "... but you chose the EMS-R4\r\nContinue?", Mb::YesNo, MbAnswer::No},
      {"EDC Not Detected - Continue?", "Warning: EDC Not Detected. \r\nDo you wish to continue this operation?",
       Mb::YesNo, MbAnswer::No},
      {"Overwrite User Calibrations?",
       "Are you SURE you want to overwrite the user calibrations \r\non this instrument? (Choose \"No\" to cancel "
       "this upload, or \"Yes\" to continue.)",
       Mb::YesNo | Mb::IconError, MbAnswer::No},
      {"Last upload incomplete. Abort?", "WARNING: Last upload did not complete. Abort this operation?",
       Mb::YesNoCancel, MbAnswer::Cancel},
      {"Please connect EMS-R4", "Please power on your EMS-R4 and click \"OK\"", Mb::OkCancel, MbAnswer::Cancel},
  };
  for (const Case& c : cases) {
    Terminal t("");
    TerminalUi ui(t.in, t.out);
    int stops = 0;
    ui.OnNoAnswer([&] { ++stops; });
    EXPECT_EQ(ui.MessageBox(QString::fromUtf8(c.text), c.style, QString::fromUtf8(c.title)), c.ending) << c.title;
    EXPECT_EQ(stops, 0) << c.title;
  }
  Terminal t("");
  TerminalUi ui(t.in, t.out);
  EXPECT_EQ(ui.BrowseForFolder(QStringLiteral("Select a folder"), QString()), QString());
  EXPECT_EQ(ui.SaveFileDialog({QStringLiteral("/tmp"), QStringLiteral("*.efs"), QStringLiteral("a.efs")}), QString());
  EXPECT_EQ(ui.OpenFileDialog({QStringLiteral("/tmp"), QStringLiteral("*.efs"), QString()}), QString());
}

// A flow that asks again after taking the ending answer would ask for ever;
// the second asking after the end of input stops it. Questions answered before
// the end, and other questions, do not count.
TEST(TerminalUi, AQuestionThatComesBackAfterEndOfInputStops) {
  Terminal t("no\n");
  TerminalUi ui(t.in, t.out);
  int stops = 0;
  ui.OnNoAnswer([&] { ++stops; });
  const QString folder = QStringLiteral("Select a folder in which to save your backup file");
  const QString title = QStringLiteral("Invalid Directory");
  const QString text = QStringLiteral("Invalid Directory. Do you wish to continue?");
  EXPECT_EQ(ui.MessageBox(text, Mb::YesNo, title), MbAnswer::No) << "typed";
  EXPECT_EQ(ui.MessageBox(text, Mb::YesNo, title), MbAnswer::No) << "end of input";
  EXPECT_EQ(ui.BrowseForFolder(folder, QString()), QString());
  EXPECT_EQ(ui.MessageBox(text, Mb::YesNo, QStringLiteral("Other")), MbAnswer::No);
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(ui.BrowseForFolder(folder, QString()), QString());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(ui.MessageBox(text, Mb::YesNo, title), MbAnswer::No);
  EXPECT_EQ(stops, 2);
  EXPECT_NE(t.Screen().find("(end of input: no answer)"), std::string::npos);
}

TEST(TerminalUi, ABoxWithNothingToAnswerIsPlainText) {
  Terminal t("");
  {
    TerminalUi ui(t.in, t.out);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("CRC: \r\n7908 (dec)"), Mb::Ok, QString()), MbAnswer::Ok);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("EMS-R4 v3.0.0.7"), Mb::Ok, QStringLiteral("EMS-R4 Detected")), MbAnswer::Ok);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Lost."), Mb::IconError, QStringLiteral("Fatal Error!")), MbAnswer::Ok);
    // A title that says what the text says is printed once; nothing is
    // clicked on a terminal.
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Datalog(s) downloaded successfully."), Mb::Ok,
                            QStringLiteral("Datalog(s) downloaded successfully.")),
              MbAnswer::Ok);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("The backup file to be stored is: \r\n\r\nA.efs\r\n\r\nClick \"OK\" to continue"),
                            Mb::Ok, QStringLiteral("Backup file information")),
              MbAnswer::Ok);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Error: Chip #1 contains an invalid datamap!\r\n(Press OK to continue)"),
                            Mb::IconError, QStringLiteral("Bad Datamap")),
              MbAnswer::Ok);
  }
  EXPECT_EQ(t.Screen(),
            "CRC: \n7908 (dec)\nEMS-R4 Detected:\nEMS-R4 v3.0.0.7\nFatal Error!\nLost.\n"
            "Datalog(s) downloaded successfully.\n"
            "Backup file information:\nThe backup file to be stored is: \n\nA.efs\n"
            "Bad Datamap:\nError: Chip #1 contains an invalid datamap!\n");
}

// What a user types: yes and no at an OK/Cancel question; at a file name an
// empty line for the name proposed, a relative name from where the command
// runs; at a folder prompt only a folder there is and that takes files.
TEST(TerminalUi, TypedAnswersMeanWhatTheUserMeans) {
  const struct {
    const char* typed;
    int answer;
  } okCancel[] = {{"yes", MbAnswer::Ok}, {"Y", MbAnswer::Ok}, {"ok", MbAnswer::Ok},
                  {"no", MbAnswer::Cancel}, {"n", MbAnswer::Cancel}, {"cancel", MbAnswer::Cancel}};
  for (const auto& c : okCancel) {
    Terminal t((std::string(c.typed) + "\n").c_str());
    TerminalUi ui(t.in, t.out);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Please power on your EMS-R4"), Mb::OkCancel, QStringLiteral("Q")), c.answer)
        << c.typed;
  }

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("file"));
  QFile(file).open(QIODevice::WriteOnly);
  const FileDialogRequest save{dir.path(), QStringLiteral("Comma Separated Values (*.csv)|*.csv|All Files (*.*)|*.*"),
                               QStringLiteral("log.csv")};
  const struct {
    std::string typed;
    QString chosen;
  } names[] = {{"", dir.filePath(QStringLiteral("log.csv"))},
               {"flight.csv", QDir::current().absoluteFilePath(QStringLiteral("flight.csv"))},
               {"cancel", QString()}};
  for (const auto& c : names) {
    Terminal t((c.typed + "\n").c_str());
    TerminalUi ui(t.in, t.out);
    EXPECT_EQ(ui.SaveFileDialog(save), c.chosen) << c.typed;
    EXPECT_EQ(t.Screen().rfind("== Save file as (*.csv) ==\nEmpty line: " + dir.filePath("log.csv").toStdString(), 0), 0u)
        << t.Screen();
  }

  Terminal t(("/no/such/folder\n" + file.toStdString() + "\n" + dir.path().toStdString() + "\n\n").c_str());
  TerminalUi ui(t.in, t.out);
  EXPECT_EQ(ui.BrowseForFolder(QStringLiteral("Select a folder"), QString()), dir.path());
  EXPECT_EQ(ui.BrowseForFolder(QStringLiteral("Select a folder"), QString()), QString()) << "an empty line chooses none";
  const std::string screen = t.Screen();
  EXPECT_NE(screen.find("/no/such/folder: no such folder. Please give another folder"), std::string::npos) << screen;
  EXPECT_NE(screen.find(file.toStdString() + ": not a folder."), std::string::npos) << screen;
}

// Status changes are printed as they come, so retries on a dead line show;
// the block-by-block status of a running job is left to the progress line.
TEST(TerminalUi, StatusChangesArePrintedButNotEveryBlock) {
  Terminal t("");
  {
    TerminalUi ui(t.in, t.out);
    ui.SetProgressRange(0, 100);
    ui.SetProgressValue(0);
    ui.SetProgressStatus(QStringLiteral("Status: Reading Chip 1/2, Block 1/100"));
    ui.SetProgressValue(1);
    ui.SetProgressStatus(QStringLiteral("Status: Reading Chip 1/2, Block 2/100"));
    ui.SetProgressValue(2);
    ui.SetProgressStatus(QStringLiteral("Status: Error! Retrying . . . (1)"));
    ui.SetProgressStatus(QStringLiteral("Status: Error! Retrying . . . (2)"));
    ui.SetProgressStatus(QStringLiteral("Status: Reading Chip 1/2, Block 2/100"));
    ui.SetProgressValue(3);
    ui.SetProgressStatus(QStringLiteral("Status: Reading Chip 1/2, Block 3/100"));
  }
  EXPECT_EQ(t.Screen(),
            "  Status: Reading Chip 1/2, Block 1/100\n"
            "  Status: Error! Retrying . . . (1)\n"
            "  Status: Error! Retrying . . . (2)\n"
            "  Status: Reading Chip 1/2, Block 2/100\n");
}

// A job of 1 000 blocks, one every 10 ms, its speed line coming and going
// and a retry in its place half-way: the progress that the stream gets.
void RunJob(TerminalUi& ui, test::ManualClock& clock) {
  ui.SetProgressRange(0, 1000);
  ui.SetProgressStatus(QStringLiteral("Status: Reading Block 1/1000"));
  for (int block = 1; block <= 1000; ++block) {
    clock.nowMs += 10;
    if (block % 50 == 0) ui.SetProgressRate(QStringLiteral("%1 blocks/s, 0:%2 left").arg(100 + block % 7).arg(10 - block / 100));
    if (block == 610) ui.SetProgressRate(QStringLiteral("Retrying . . . (attempt 2 of 8)"));
    ui.SetProgressValue(block);
  }
  ui.CloseProgressWindow();
  ui.MessageBox(QStringLiteral("Done."), Mb::Ok, QString());
}

// Not on a terminal: a plain line every few seconds, and a retry in place
// of the speed at once (a dead line must not look like a slow one); the
// answers' stream gets none of it.
TEST(TerminalUi, ProgressElsewhereIsALineEveryFewSeconds) {
  Terminal t("");
  test::ManualClock clock;
  {
    TerminalUi ui(t.in, t.out, t.progress, &clock);
    RunJob(ui, clock);
  }
  EXPECT_EQ(Contents(t.progress),
            "  50 %, 103 blocks/s, 0:5 left (Status: Reading Block 1/1000)\n"
            "  60 %, Retrying . . . (attempt 2 of 8) (Status: Reading Block 1/1000)\n"
            "  64 %, 106 blocks/s, 0:4 left (Status: Reading Block 1/1000)\n");
  EXPECT_EQ(t.Screen(), "  Status: Reading Block 1/1000\nDone.\n");
}

// On a terminal: one line that rewrites itself a few times a second, shows
// the end of the job, and is ended before anything else is printed.
TEST(TerminalUi, ProgressOnATerminalIsOneUpdatingLine) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  FILE* terminal = fdopen(slave, "w");
  Terminal t("");
  test::ManualClock clock;
  {
    TerminalUi ui(t.in, t.out, terminal, &clock);
    RunJob(ui, clock);
  }
  std::fclose(terminal);
  std::string shown;
  char buffer[4096];
  for (pollfd fd{master, POLLIN, 0}; poll(&fd, 1, 2000) > 0;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, size_t(n));
  }
  close(master);
  EXPECT_EQ(shown.rfind("\r  2 %", 0), 0u) << "the first refresh comes after a quarter of a second";
  EXPECT_NE(shown.find("\r  60 %, Retrying . . . (attempt 2 of 8) (Status: Reading Block 1/1000)\x1b[K"), std::string::npos);
  EXPECT_TRUE(shown.ends_with("\r  100 %, 106 blocks/s, 0:0 left (Status: Reading Block 1/1000)\x1b[K\n")) << shown;
  const auto refreshes = std::count(shown.begin(), shown.end(), '\r');
  EXPECT_GE(refreshes, 10000 / TerminalUi::kUpdatingLineMs);
  EXPECT_LE(refreshes, 10000 / TerminalUi::kUpdatingLineMs + 3) << "a few times a second, not every block";
  EXPECT_EQ(t.Screen(), "  Status: Reading Block 1/1000\nDone.\n");
}

// The link's retries while connecting go to no window; on a terminal they
// are printed, or a dead line would be silent until the connection fails.
TEST(TerminalUi, TheLinksStatusWithoutAProgressWindowIsPrinted) {
  Terminal t("");
  {
    TerminalUi ui(t.in, t.out);
    test::FixedSystem system;
    SteadyClock clock;
    Program program(ui, system, clock);
    ShowStatus(program, QStringLiteral("Error! Retrying . . . (1)"), false);
    program.transfer.statusLineActive = true;
    ShowStatus(program, QStringLiteral("Error! Retrying . . . (2)"), false);
    ShowStatus(program, QStringLiteral("Loader configuring . . ."), true);
  }
  EXPECT_EQ(t.Screen(),
            "  Error! Retrying . . . (1)\n"
            "  Status: Error! Retrying . . . (2)\n"
            "  Loader configuring . . .\n");
}

// A password typed on a terminal is asked twice, until both typings agree;
// piped input is read once (nobody types it).
TEST(TerminalUi, APasswordOnATerminalIsTypedTwiceUntilBothAgree) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* keyboard = fdopen(slave, "r");
  Terminal t("");
  // Typed once the echo is off (switching it off drops what was typed ahead).
  std::thread typist([&] {
    termios now{};
    for (int i = 0; i < 5000 && tcgetattr(slave, &now) == 0 && (now.c_lflag & ECHO); ++i) usleep(1000);
    const char typed[] = "hangar7\nhangar8\nhangar9\nhangar9\n";
    EXPECT_EQ(write(master, typed, sizeof typed - 1), ssize_t(sizeof typed - 1));
  });
  std::optional<QString> secret;
  {
    TerminalUi ui(keyboard, t.out);
    secret = ui.ReadSecret(QStringLiteral("Password:"), QStringLiteral("Password again:"));
  }
  typist.join();
  std::fclose(keyboard);
  close(master);
  EXPECT_EQ(secret, QStringLiteral("hangar9"));
  EXPECT_EQ(t.Screen(),
            "Password: \nPassword again: \nThe two entries are not the same; please type them again.\n"
            "Password: \nPassword again: \n");

  Terminal piped("hangar7\nsomething else\n");
  TerminalUi ui(piped.in, piped.out);
  EXPECT_EQ(ui.ReadSecret(QStringLiteral("Password:"), QStringLiteral("Password again:")), QStringLiteral("hangar7"));
  EXPECT_EQ(piped.Screen(), "");
}

}  // namespace
}  // namespace orvane
