#include "history/ServiceHistory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSysInfo>
#include <QUuid>

#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "shell/ServiceTrail.h"

namespace orvane {

namespace {

const QString kLocalDatabaseName = QStringLiteral("ServiceHistory.sqlite");
const QString kFallbackName = QStringLiteral("ServiceHistory.fallback.jsonl");
// The fallback file is appended to by every running copy and emptied into a
// database by one at a time; none waits longer than this for another.
constexpr int kFallbackLockMs = 2000;

QString UserName() {
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
  }
  return QStringLiteral("unknown");
}

QString ResultOf(TrailOutcome outcome, bool succeeded, TrailOutcome actionOutcome) {
  if (outcome == TrailOutcome::None && !succeeded) outcome = actionOutcome;
  switch (outcome) {
    case TrailOutcome::Failed: return kResultFailed;
    case TrailOutcome::Canceled: return kResultCanceled;
    case TrailOutcome::Refused: return kResultRefused;
    case TrailOutcome::None: break;
  }
  return succeeded ? kResultSucceeded : kResultFailed;
}

bool AppendFallback(const QString& path, const QVector<ServiceRecord>& records, QString* error) {
  QByteArray lines;
  for (const ServiceRecord& r : records) lines += QJsonDocument(RecordToJson(r)).toJson(QJsonDocument::Compact) + '\n';
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(kFallbackLockMs)) {
    *error = QStringLiteral("the fallback file stayed locked");
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(lines) != lines.size() || !file.flush()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

// Moves what the fallback file holds into a database that works again; a
// record already there is not added twice, and the file is emptied only
// once the database has them.
void ImportFallback(const QString& path, HistoryDatabase& db, bool pending) {
  if (QFileInfo(path).size() <= 0) return;
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(kFallbackLockMs)) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return;
  QVector<ServiceRecord> records;
  for (const QByteArray& line : file.readAll().split('\n')) {
    ServiceRecord r;
    if (RecordFromJson(QJsonDocument::fromJson(line).object(), r)) records.append(r);
  }
  if (db.Insert(records, pending)) file.resize(0);
}

}  // namespace

HistoryPlace HistoryPlaceIn(const QString& dataFolder, const QString& sharedAddress) {
  HistoryPlace place;
  place.local.path = dataFolder + kLocalDatabaseName;
  place.fallbackFile = dataFolder + kFallbackName;
  if (!sharedAddress.isEmpty()) place.shared = ParseHistoryAddress(sharedAddress, &place.sharedError);
  return place;
}

HistoryPlace HistoryPlaceOf(const Program& program) {
  return HistoryPlaceIn(program.dataFolder, program.site.historyDatabase);
}

ServiceRecord CommonRecordFields() {
  ServiceRecord common;
  common.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  common.time = QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc());
  common.workstation = QSysInfo::machineHostName();
  common.user = UserName();
  common.program = QStringLiteral("Orvane Support " ORVANE_VERSION);
  return common;
}

QVector<ServiceRecord> RecordsOf(const TrailSummary& trail, const ServiceRecord& common) {
  QVector<ServiceRecord> records;
  auto add = [&](const TrailDevice& device) {
    ServiceRecord r = common;
    if (!records.isEmpty()) {
      r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      // The devices keep the order they were reached in.
      r.time = common.time.addMSecs(records.size());
    }
    r.action = trail.action;
    r.productType = device.productType;
    r.product = ProductName(device.productType);
    r.serial = device.serial;
    r.hostSerial = std::max(device.hostSerial, 0);
    r.versionBefore = device.versionBefore;
    r.versionAfter = device.versionAfter;
    r.package = device.package;
    r.packageSha256 = device.packageSha256;
    r.files = device.files;
    r.result = ResultOf(device.outcome, trail.succeeded, trail.outcome);
    r.message = trail.lastMessage;
    records.append(r);
  };
  for (const TrailDevice& device : trail.devices) add(device);
  if (records.isEmpty()) {
    TrailDevice chosen;
    chosen.productType = trail.chosenProductType;
    add(chosen);
  }
  return records;
}

QString StoreRecords(const HistoryPlace& place, const QVector<ServiceRecord>& records, int busyTimeoutMs) {
  QString notice;
  if (!place.sharedError.isEmpty())
    notice = QStringLiteral("The shared service history is not used: ") + place.sharedError + QLatin1Char('.');
  if (place.shared) {
    HistoryDatabase shared(*place.shared);
    if (shared.Open()) {
      // What waited here goes first, so the shared history keeps its order.
      HistoryDatabase local(place.local, busyTimeoutMs);
      QVector<ServiceRecord> waiting;
      if (QFileInfo::exists(place.local.path) && local.Open() && local.Select(waiting, true) && !waiting.isEmpty() &&
          shared.Insert(waiting)) {
        QStringList ids;
        for (const ServiceRecord& r : waiting) ids.append(r.id);
        local.MarkSent(ids);
      }
      if (shared.Insert(records)) {
        ImportFallback(place.fallbackFile, shared, false);
        return notice;
      }
    }
    notice = QStringLiteral("The shared service history cannot be reached (") + shared.Error() +
             QStringLiteral("); records are kept on this computer and sent on later.");
  }
  HistoryDatabase local(place.local, busyTimeoutMs);
  const bool pending = place.shared.has_value();
  if (local.Open() && local.Insert(records, pending)) {
    ImportFallback(place.fallbackFile, local, pending);
    return notice;
  }
  QString error;
  if (!AppendFallback(place.fallbackFile, records, &error))
    return QStringLiteral("The service record was lost: ") + local.Error() + QStringLiteral("; ") + place.fallbackFile +
           QStringLiteral(": ") + error;
  return QStringLiteral("The service history database cannot be written (") + local.Error() +
         QStringLiteral("); records are kept in ") + place.fallbackFile + QLatin1Char('.');
}

void RecordAction(Program& program, bool succeeded) {
  TrailSummary trail;
  if (!program.trail.End(succeeded, trail)) return;
  const QVector<ServiceRecord> records = RecordsOf(trail, CommonRecordFields());
  const QString notice = StoreRecords(HistoryPlaceOf(program), records, HistoryDatabase::kBusyTimeoutMs);
  for (const ServiceRecord& r : records)
    program.Log(QStringLiteral("Service record ") + r.id + QStringLiteral(": ") + r.action + QStringLiteral(", ") +
                r.product + QStringLiteral(" S/N ") + QString::number(r.serial) + QStringLiteral(", ") + r.result);
  if (notice.isEmpty()) return;
  program.Log(QStringLiteral("Service history: ") + notice);
  if (program.historyNoticeShown) return;
  program.historyNoticeShown = true;
  program.ui.SetCommStatus(notice);
}

HistoryListing ReadHistory(const HistoryPlace& place) {
  HistoryListing listing;
  if (place.shared) {
    HistoryDatabase shared(*place.shared);
    if (shared.Open()) {
      // Whatever waits here is sent on first, so the listing is whole.
      StoreRecords(place, {}, HistoryDatabase::kBusyTimeoutMs);
      if (shared.Select(listing.records)) return listing;
    }
    listing.notice = QStringLiteral("The shared service history cannot be reached (") + shared.Error() +
                     QStringLiteral("); shown are the records of this computer.");
  }
  HistoryDatabase local(place.local);
  if (!QFileInfo::exists(place.local.path)) return listing;
  if (!local.Open() || !local.Select(listing.records)) {
    listing.ok = false;
    listing.notice = QStringLiteral("The service history cannot be read: ") + local.Error();
  }
  if (QFileInfo(place.fallbackFile).size() > 0)
    listing.notice += (listing.notice.isEmpty() ? QString() : QStringLiteral(" ")) +
                      QStringLiteral("Records that could not be stored in the database are kept in ") +
                      place.fallbackFile + QLatin1Char('.');
  return listing;
}

bool HistoryFilter::Matches(const ServiceRecord& r) const {
  if (serial > 0 && r.serial != serial && r.hostSerial != serial) return false;
  if (productType > 0 && r.productType != productType) return false;
  if (!action.isEmpty() && !r.action.contains(action, Qt::CaseInsensitive)) return false;
  if (!result.isEmpty() && r.result != result) return false;
  const QDate day = r.time.date();
  if (from.isValid() && day < from) return false;
  if (to.isValid() && day > to) return false;
  return true;
}

}  // namespace orvane
