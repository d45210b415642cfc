#include "control/PowerUser.h"

#include <array>
#include <cstdlib>

#include "control/Shell.h"
#include "device/Datamap.h"
#include "device/VersionTexts.h"
#include "link/Crc16.h"
#include "link/HexText.h"
#include "link/LinkThread.h"
#include "link/PortControl.h"
#include "link/SafeMsgBox.h"
#include "platform/AtomicFile.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kJustDieCloseWaitMs = 500;
constexpr std::array<TitleLabel, 3> kGesture = {TitleLabel::Label1, TitleLabel::Label2, TitleLabel::Label2};

}  // namespace

PowerUserControls PowerUserControlsFor(const Settings& settings) {
  PowerUserControls c;
  c.justDie = c.hold = settings.powerUserMode;
  c.crc = c.datamap = c.parseDatalog = c.baudRate = settings.powerUserDev;
  return c;
}

void SetPowerUserControls(Program& program) { program.ui.MainWindowChanged(); }

void TitleDoubleClicked(Program& program, TitleLabel label) {
  int& step = program.mainWindow.gestureStep;
  if (kGesture[step] != label) step = 0;
  if (kGesture[step] != label) return;
  if (++step < static_cast<int>(kGesture.size())) return;
  step = 0;
  Settings& s = program.settings;
  QString message;
  QString title;
  if (s.powerUserMode) {
    s.powerUserMode = s.powerUserDev = s.powerUserPersist = false;
    message = QStringLiteral("Program is now in normal user mode");
    title = QStringLiteral("Normal user mode");
  } else {
    s.powerUserMode = true;
    message = QStringLiteral("Program is now in power user mode");
    title = QStringLiteral("Power user mode");
  }
  SetPowerUserControls(program);
  SafeMsgBox(program, message, Mb::Ok, title);
  ReloadActionCombo(program);
}

QByteArray FilterHexInput(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char ch = c.toUpper().toLatin1();
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) out += ch;
  }
  return out;
}

QString PortentText(uint32_t n) {
  static const char* const kAdjectives[] = {"great ", "tremendous ", "modest ", "unbelievable ",
                                            "mild ",  "certain ",    "meaningless ", "possible "};
  static const char* const kNouns[] = {"pain ", "distress ", "anguish "};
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

QString ParseDatamapToFile(Program& program, const QByteArray& hex) {
  ParseChipDatamap(program, hex, 0, false);
  ListSections(program);
  program.datamapReport = DatamapTableHeader() + DatamapTableRows(program, 0, QStringLiteral("?")) + kNewLine + kNewLine +
                          QStringLiteral("This datamap ") + PortentText(Crc16Hex(hex));
  const QString path = program.dataFolder + QStringLiteral("datamap_parsed.txt");
  QString error;
  if (!WriteFileAtomically(path, (program.datamapReport + kNewLine + kNewLine).toLatin1(), &error)) {
    SafeMsgBox(program, QStringLiteral("The datamap report could not be written to ") + path + QStringLiteral(": ") + error,
               Mb::IconError, QStringLiteral("Datamap"));
    return {};
  }
  return path;
}

void JustDie(Program& program) {
  // The port belongs to the link thread, which closes it if it is free to; a
  // link thread in the middle of an action is not waited for.
  LinkThread* thread = program.link.thread;
  if (!thread || thread->IsCurrentThread())
    ClosePort(program);
  else
    thread->RunAndWait([&program] { ClosePort(program); }, kJustDieCloseWaitMs);
  std::_Exit(0);
}

}  // namespace orvane
