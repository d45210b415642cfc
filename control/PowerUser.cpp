/*
 * Implements power-user mode and its support tools. TitleDoubleClicked moves a step counter, kept
 * in the main window state, through kGesture and toggles the mode in the settings. The hex tools
 * filter the typed text to hex digits, then compute a CRC, decode a datamap into a text file, or
 * parse a data log into a CSV file. JustDie closes the port and ends the process with no shutdown
 * steps.
 */
#include "control/PowerUser.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "control/Shell.h"
#include "datalog/LogDownload.h"
#include "datalog/ParseDatalog.h"
#include "link/Crc16.h"
#include "link/DatamapReading.h"
#include "link/HexText.h"
#include "link/LinkThread.h"
#include "link/PortControl.h"
#include "link/SafeMsgBox.h"
#include "link/VersionTexts.h"
#include "platform/AtomicFile.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// Wait in milliseconds given to RunAndWait for the link thread to close the port.
constexpr int kJustDieCloseWaitMs = 500;
// From this data log version on, the tool also asks for a start location and a block count.
constexpr int kFirstSectionedLogVersion = 4;

// A whole number typed into an input box; nothing when cancelled. Text that
// is no number reads as -1, which every caller refuses.
std::optional<int> AskNumber(Program& program, const QString& prompt, const QString& title, const QString& initial) {
  const std::optional<QString> typed = program.ui.InputBox(prompt, title, initial);
  if (!typed) return std::nullopt;
  bool ok = false;
  const int value = typed->trimmed().toInt(&ok);
  return ok ? value : -1;
}
// Label1, then Label2 twice; gestureStep indexes the next expected click.
constexpr std::array<TitleLabel, 3> kGesture = {TitleLabel::Label1, TitleLabel::Label2, TitleLabel::Label2};

}  // namespace

PowerUserControls PowerUserControlsFor(const Settings& settings) {
  PowerUserControls c;
  // The mode alone shows Just Die and hold; the developer flag shows the four tools and the baud
  // rate control.
  c.justDie = c.hold = settings.powerUserMode;
  c.crc = c.datamap = c.parseDatalog = c.baudRate = settings.powerUserDev;
  return c;
}

void SetPowerUserControls(Program& program) { program.ui.MainWindowChanged(); }

void TitleDoubleClicked(Program& program, TitleLabel label) {
  int& step = program.mainWindow.gestureStep;
  // A wrong click restarts the sequence but still counts as its first step when it is Label1, so
  // Label1, Label2, Label1 leaves the step at 1.
  if (kGesture[step] != label) step = 0;
  if (kGesture[step] != label) return;
  if (++step < static_cast<int>(kGesture.size())) return;
  step = 0;
  Settings& s = program.settings;
  QString message;
  QString title;
  if (s.powerUserMode) {
    // Leaving power user mode also clears the developer and persist flags.
    s.powerUserMode = s.powerUserDev = s.powerUserPersist = false;
    message = QStringLiteral("Program is now in normal user mode");
    title = QStringLiteral("Normal user mode");
  } else {
    s.powerUserMode = true;
    message = QStringLiteral("Program is now in power user mode");
    title = QStringLiteral("Power user mode");
  }
  // The controls change before the message shows. The action list is rebuilt afterwards because
  // its entries depend on the mode.
  SetPowerUserControls(program);
  SafeMsgBox(program, message, Mb::Ok, title);
  ReloadActionCombo(program);
}

QByteArray FilterHexInput(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar c : text) {
    // Characters outside Latin-1 become 0 here and are dropped along with every other non-hex
    // character.
    const char ch = c.toUpper().toLatin1();
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) out += ch;
  }
  return out;
}

QString PortentText(uint32_t n) {
  static const char* const kAdjectives[] = {"great ", "tremendous ", "modest ", "unbelievable ",
                                            "mild ",  "certain ",    "meaningless ", "possible "};
  static const char* const kNouns[] = {"pain ", "distress ", "anguish "};
  // Indexes by n % 8 and n % 3, so n = 10 picks "modest " and "distress ".
  return QStringLiteral("portends ") + QLatin1String(kAdjectives[n % 8]) + QLatin1String(kNouns[n % 3]) +
         QStringLiteral("in your near future");
}

QString CrcToolText(const QByteArray& hex) {
  const uint16_t crc = Crc16Hex(hex);
  return QStringLiteral("CRC: ") + kNewLine + QString::number(crc) + QStringLiteral(" (dec)") + kNewLine +
         QString::fromLatin1(LongToHex(crc, 2)) + QStringLiteral(" (hex)") + kNewLine + QStringLiteral("Length: ") +
         QString::number(hex.size()) + kNewLine + kNewLine + QStringLiteral("This CRC ") + PortentText(crc + 13u);
}

void RunCrcTool(Program& program) {
  const std::optional<QString> typed = program.ui.HexEntry(QStringLiteral("Enter Hex String to find CRC for"));
  if (!typed) return;
  const QByteArray hex = FilterHexInput(*typed);
  SafeMsgBox(program, CrcToolText(hex), Mb::Ok, QString());
}

void RunDatamapParseTool(Program& program) {
  const std::optional<QString> typed = program.ui.HexEntry(QStringLiteral("Enter Hex String of datamap to parse"));
  if (!typed) return;
  const QString path = ParseDatamapToFile(program, FilterHexInput(*typed));
  if (!path.isEmpty()) program.ui.OpenTextFile(path);
}

void RunParseDatalogTool(Program& program) {
  const std::optional<QString> typed = program.ui.HexEntry(QStringLiteral("Enter Hex String of data log"));
  if (!typed) return;
  const QString path = ShowSaveDialog(program.ui, program.settings.datalogFolder, kCsvFileFilter,
                                      ProductName(program.currentProductType) + QStringLiteral("_datalog.csv"));
  // Cancelling the save dialog, or refusing to overwrite, ends the tool before any number is
  // asked.
  if (path.isEmpty() || !ConfirmOverwrite(program, path)) return;
  const std::optional<int> version = AskNumber(program, QStringLiteral("Please Enter Datalog Version Number"),
                                               QStringLiteral("Enter Version"), QStringLiteral("1"));
  if (!version) return;
  int start = 0;
  int blocks = 0;
  if (*version >= kFirstSectionedLogVersion) {
    const auto typedStart = AskNumber(program, QStringLiteral("Please Enter Datalog Start Location"),
                                      QStringLiteral("Enter Start Location"), QStringLiteral("0"));
    // The block count is asked only when a start was given, so a cancel at either prompt leaves
    // typedBlocks empty and returns at the next line. typedStart is therefore set whenever it is
    // dereferenced.
    const auto typedBlocks = typedStart ? AskNumber(program, QStringLiteral("Please Enter Datalog Number of Blocks"),
                                                    QStringLiteral("Enter Number of Blocks"), QStringLiteral("0"))
                                        : std::nullopt;
    if (!typedBlocks) return;
    // This catches the -1 that AskNumber returns for text that is no number.
    if (*typedStart < 0 || *typedBlocks < 0) {
      SafeMsgBox(program, QStringLiteral("The start location and the number of blocks are whole numbers of 0 or more."),
                 Mb::Ok, QStringLiteral("Invalid Number"));
      return;
    }
    start = *typedStart;
    blocks = *typedBlocks;
  }
  ParseDatalogText(program, FilterHexInput(*typed), *version, start, blocks, path);
}

QString ParseDatamapToFile(Program& program, const QByteArray& hex) {
  // Decodes the hex as chip 0, lists its sections, then builds the report, which stays in
  // program.datamapReport.
  ParseChipDatamap(program, hex, 0, false);
  ListSections(program);
  program.datamapReport = DatamapTableHeader() + DatamapTableRows(program, 0, QStringLiteral("?")) + kNewLine + kNewLine +
                          QStringLiteral("This datamap ") + PortentText(Crc16Hex(hex));
  const QString path = program.dataFolder + QStringLiteral("datamap_parsed.txt");
  QString error;
  // Written atomically as Latin-1. On failure the user is told and an empty path is returned,
  // which RunDatamapParseTool treats as nothing to open.
  if (!WriteFileAtomically(path, (program.datamapReport + kNewLine + kNewLine).toLatin1(), &error)) {
    SafeMsgBox(program, QStringLiteral("The datamap report could not be written to ") + path + QStringLiteral(": ") + error,
               Mb::IconError, QStringLiteral("Datamap"));
    return {};
  }
  return path;
}

void JustDie(Program& program) {
  // StopJobForExit refuses while blocks are being written; then nothing is closed and the program
  // keeps running.
  if (!program.ui.StopJobForExit()) {
    program.Log(QStringLiteral("\"Just Die\" refused: blocks are being written"));
    return;
  }
  // The port belongs to the link thread, which closes it if it is free to; a
  // link thread in the middle of an action is not waited for.
  LinkThread* thread = program.link.thread;
  // With no link thread, or when already on it, the port is closed directly; otherwise the close
  // runs on the link thread.
  if (!thread || thread->IsCurrentThread())
    ClosePort(program);
  else
    thread->RunAndWait([&program] { ClosePort(program); }, kJustDieCloseWaitMs);
  // std::_Exit ends the process without running destructors or atexit handlers, so nothing is
  // flushed or saved.
  std::_Exit(0);
}

}  // namespace orvane
