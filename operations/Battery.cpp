/*
 * Checks the laptop's remaining battery time before an operation and decides whether to go on.
 * Nothing is asked when the machine is not on battery. Below the threshold, or with any non-zero
 * threshold, the user must answer Yes, and the dialog's default button is the second one. A zero
 * threshold only shows the warning and carries on.
 */
#include "operations/Battery.h"

#include <QLocale>
#include <cmath>

#include "link/SafeMsgBox.h"
#include "shell/Program.h"

namespace orvane {

namespace {

const QString kBatteryRunsOut = QStringLiteral(
    "If your battery runs out during a firmware update, your instrument may need to be returned for factory "
    "service.");
const QString kOnBattery =
    QStringLiteral("Warning: It appears that you are using a laptop which is running on battery power.");

// Uses the C locale, so the log always shows a decimal point. Example: 90 seconds is logged as
// "1.5".
QString ShortestNumber(double value) { return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest); }

}  // namespace

bool CheckLaptopBattery(Program& program, int thresholdMinutes) {
  const int seconds = program.system.BatterySeconds();
  // A value of -1 is treated as not running on battery power.
  if (seconds == -1) {
    program.Log(QStringLiteral("Not running under battery power"));
    return true;
  }
  const double minutes = seconds / 60.0;
  program.Log(QStringLiteral("Battery has ") + ShortestNumber(minutes) + QStringLiteral(" minutes remaining"));
  // Example: 1500 seconds is 25 minutes. With a threshold of 30, the low-battery question appears
  // and shows "25".
  if (minutes < thresholdMinutes) {
    const QString text = QStringLiteral("WARNING: You only have ") + QString::number(std::lround(minutes)) +
                         QStringLiteral(" MINUTES of laptop battery life remaining!") + kNewLine + kBatteryRunsOut +
                         kNewLine + QStringLiteral("Are you SURE you want to proceed with this operation?");
    return SafeMsgBox(program, text, Mb::YesNo | Mb::IconError | Mb::DefaultButton2, QStringLiteral("LAPTOP BATTERY IS DANGEROUSLY LOW")) ==
           MbAnswer::Yes;
  }
  if (thresholdMinutes != 0) {
    const QString text = kOnBattery + kNewLine + kBatteryRunsOut + kNewLine +
                         QStringLiteral("Are you sure you want to proceed with this operation?");
    return SafeMsgBox(program, text, Mb::YesNo | Mb::IconError | Mb::DefaultButton2, QStringLiteral("Laptop Battery Warning")) ==
           MbAnswer::Yes;
  }
  // With a zero threshold the warning has no question, and the operation always goes on.
  SafeMsgBox(program, kOnBattery + kNewLine + kBatteryRunsOut, Mb::IconError, QStringLiteral("Laptop Battery Warning"));
  return true;
}

}  // namespace orvane
