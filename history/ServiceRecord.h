// One entry of the service history: which instrument, when, where, by whom,
// what was done to it and how it ended. Also its JSON form (the history's
// export and the fallback file's line) and its logbook entry text.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

namespace orvane {

struct ServiceRecord {
  QString id;  // a UUID: the key that keeps a record from being stored twice
  QDateTime time;  // local time, with its offset from UTC
  QString workstation;
  QString user;
  QString action;
  QString product;
  int productType = 0;
  int serial = 0;       // 0: not known (no instrument answered)
  int hostSerial = 0;   // a bus device: the instrument it hangs behind; else 0
  QString versionBefore;
  QString versionAfter;
  QString package;
  QString packageSha256;
  QStringList files;
  QString result;  // "succeeded", "failed", "canceled" or "refused"
  QString message;
  QString program;  // name and version of the program that recorded it

  bool operator==(const ServiceRecord&) const = default;
};

inline const QString kResultSucceeded = QStringLiteral("succeeded");
inline const QString kResultFailed = QStringLiteral("failed");
inline const QString kResultCanceled = QStringLiteral("canceled");
inline const QString kResultRefused = QStringLiteral("refused");

// ISO 8601 with milliseconds and the offset from UTC.
QString RecordTimeText(const QDateTime& time);
QJsonObject RecordToJson(const ServiceRecord& record);
// False when the object is no record (a cut line of the fallback file).
bool RecordFromJson(const QJsonObject& object, ServiceRecord& record);

// Plain text for an aircraft's logbook, for example
// "2026-12-13 EFIS-R4 S/N 4660: firmware updated from 5.4.0.12 to 5.5.0.3 with
// EFIS-R4_5.5.0.3.efs (SHA-256 ...). Result: succeeded. Orvane Support 1.1.0 on
// bench-2 by user tech1."
QString LogbookEntry(const ServiceRecord& record);

// The records as comma-separated text with a heading line (CR LF line ends,
// every cell quoted), for a spreadsheet.
QByteArray RecordsCsv(const QVector<ServiceRecord>& records);

}  // namespace orvane
