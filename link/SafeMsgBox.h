// Every message box of the program: logged with its text, title and answer,
// and shown while the serial port is let go, so another program can use it.
#pragma once

#include <QString>

namespace orvane {

class Program;

// A secret the prompt shows to the user who typed it (a password) is masked
// in the log.
int SafeMsgBox(Program& program, const QString& prompt, int buttons, const QString& title,
               const QString& secret = QString());

// The same box, logged alike, for a window on the GUI thread while the link
// thread is writing to the instrument: the port stays with the running job,
// and the window does not wait for the busy link thread.
int MsgBoxKeepingPort(Program& program, const QString& prompt, int buttons, const QString& title);

// Before a file is written under a name that may be taken: true when nothing
// is there or the user agrees to replace it ("File exists. Overwrite?"); the
// answer is logged as "User chose to (not) overwrite " + logName, each flow
// naming the file in its own words.
inline const QString kExistingFileLogName = QStringLiteral("the existing file");
bool ConfirmReplaceFile(Program& program, const QString& path, const QString& logName = kExistingFileLogName);

}  // namespace orvane
