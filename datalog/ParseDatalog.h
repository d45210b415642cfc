// Decoding a data log pasted as hex text into a CSV file: the power user's
// "Parse Datalog" tool without its dialogs, shared by the window and the
// command line.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

class Program;

// True when path may be written: it does not exist, or the user agrees to
// replace it (otherwise "Operation Canceled" is shown).
bool ConfirmOverwrite(Program& program, const QString& path);

// Decodes the log section in hexText (from its first block on) of the given
// format version, first block and block count into a CSV file at path.
// Every failure is reported to the user; true when the file was written.
bool ParseDatalogText(Program& program, const QByteArray& hexText, int version, int sectionStart, int sectionBlocks,
                      const QString& path);

}  // namespace orvane
