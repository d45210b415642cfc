// Every message box of the program: logged with its text, title and answer,
// and shown while the serial port is let go, so another program can use it.
#pragma once

#include <QString>

namespace orvane {

class Program;

int SafeMsgBox(Program& program, const QString& prompt, int buttons, const QString& title);

}  // namespace orvane
