// "Retrieve Logged Data": finding the instrument's log section, reading its
// header and its areas block by block, writing each area as a CSV file and
// offering to clear the primary log.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include "datalog/LogHeader.h"

namespace orvane {

class Program;

inline const QString kCsvFileFilter = QStringLiteral("Comma Separated Values (*.csv)|*.csv|All Files (*.*)|*.*");

// The data log of the connected instrument: its layout and the chip it is on.
struct LogDownload {
  LogLayout layout;
  int chip = 0;
};

// "<product>_sn<serial>_<YYYYMMDD>_datalog.csv".
QString DefaultDatalogName(int productType, int serial, const QDate& date);

// The single log section of the connected instrument; false after telling
// the user there is none or more than one.
bool FindLogSection(Program& program, LogDownload& log);

// True for a format version this program decodes; otherwise tells the user
// to upgrade the program.
bool LogFormatSupported(Program& program, int formatVersion);

// Reads one area ("Header", "Log", "MinMax" or "Nanny") and returns its hex,
// or the empty text after telling the user why not. wrapPosition receives the
// position of the oldest record (1-based, in hex digits).
QByteArray DownloadLogArea(Program& program, LogDownload& log, const QString& name, int& wrapPosition);

// Downloads the header and the areas the user wants, writes one CSV file per
// area and offers to clear the primary log. written receives every file made.
bool DownloadLogs(Program& program, LogDownload& log, const QString& path, QStringList* written = nullptr);

// The action. file, when given, is the CSV file to write without asking for
// one (the command line's choice). True when the logs were downloaded.
bool RetrieveLoggedData(Program& program, const QString& file = {}, QStringList* written = nullptr);

}  // namespace orvane
