// The log decoders as the program runs them, telling the user what went
// wrong; and decoding a data log pasted as hex text into a CSV file: the
// power user's "Parse Datalog" tool without its dialogs, shared by the window
// and the command line.
#pragma once

#include <QByteArray>
#include <QString>

#include "datalog/LogHeader.h"

namespace orvane {

class Program;

// Reads the log's header into layout; false after showing its problem.
bool ReadLogHeader(Program& program, const QByteArray& headerHex, LogLayout& layout);

// Puts an area in time order (wrapPosition as UnwrapLog takes it) and writes
// it as a CSV file with the program's separators, showing the progress in
// the status line; false after showing the problem.
bool WriteAreaCsv(Program& program, LogLayout& layout, const QByteArray& areaHex, int wrapPosition,
                  const QString& path);

// True when path may be written: it does not exist, or the user agrees to
// replace it (otherwise "Operation Canceled" is shown).
bool ConfirmOverwrite(Program& program, const QString& path);

// Decodes the log section in hexText (from its first block on) of the given
// format version, first block and block count into a CSV file at path.
// Every failure is reported to the user; true when the file was written.
bool ParseDatalogText(Program& program, const QByteArray& hexText, int version, int sectionStart, int sectionBlocks,
                      const QString& path);

}  // namespace orvane
