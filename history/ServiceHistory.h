// The service history of this workstation or shop: records stored when an
// instrument action ends, and read back for the history window and the
// command line. Storing never fails the action: when the shared database
// cannot be reached the records wait in the local one and are sent on at the
// next connection; when the local one cannot be written either (locked,
// read-only, full, damaged, of a newer schema) they go to a plain
// append-only file beside it, and the user is told once. The shared
// database is worked with on the history thread only.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

#include "history/HistoryDatabase.h"
#include "history/ServiceRecord.h"

namespace orvane {

class Program;
struct TrailSummary;

struct HistoryPlace {
  HistoryLocation local;                   // SQLite in the data folder
  std::optional<HistoryLocation> shared;   // site.ini's "History Database"
  QString fallbackFile;                    // beside the local database
  QString sharedError;                     // why the site's address was not taken
};

// The history of a data folder, shared when the address is not empty.
HistoryPlace HistoryPlaceIn(const QString& dataFolder, const QString& sharedAddress);
HistoryPlace HistoryPlaceOf(const Program& program);

// The records of a finished action: one per device reached, or one for the
// chosen product when none answered. time, workstation, user and program
// as given.
QVector<ServiceRecord> RecordsOf(const TrailSummary& trail, const ServiceRecord& common);

// What every record of this run shares: now, this workstation, its user and
// this program (a new id each call).
ServiceRecord CommonRecordFields();

// Stores the records as the place allows. Returns the notice for the user
// (empty when all went to the database meant for them); the shared server's
// own notices go to serverNotices, for the debug log.
QString StoreRecords(const HistoryPlace& place, const QVector<ServiceRecord>& records, int busyTimeoutMs,
                     QStringList* serverNotices = nullptr);

// The end of an instrument action: its records stored, a notice shown once
// per run in the status line.
void RecordAction(Program& program, bool succeeded);

// Records in the order the window and the command line show them (newest
// first), and what the reader should know about where they came from.
struct HistoryListing {
  QVector<ServiceRecord> records;
  QString notice;
  bool ok = true;  // false: no records could be read at all (notice says why)
};
// The shared database's part runs on the history thread, waited for only so
// long; the rest on the caller's.
HistoryListing ReadHistory(const HistoryPlace& place);

// At start-up: what this workstation kept while the shared database was away
// is sent on in the background.
void SendWaitingRecords(const HistoryPlace& place);

// The filters of the window and the command line; empty ones match all.
struct HistoryFilter {
  int serial = 0;       // the device's own serial number or its host's
  int productType = 0;
  QString action;       // part of the action's name, any case
  QDate from;
  QDate to;             // inclusive
  QString result;
  bool Matches(const ServiceRecord& record) const;
};

}  // namespace orvane
