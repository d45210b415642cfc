/*
 * Stores the records of a finished instrument action and reads them back. It works across three
 * stores: a shared database reached only on the history thread, a local SQLite file in the data
 * folder, and an append-only fallback file. RecordAction builds records with CommonRecordFields
 * and RecordsOf and hands them to StoreRecords. StoreRecords first tries WithShared, which runs
 * SendToShared on the history thread with a time limit. SendToShared forwards records the local
 * database still holds as unsent, then the new ones, then replays the fallback file. When that
 * fails, records go to the local database marked pending, or to the fallback file as a last
 * resort; ReadHistory reads in the same order.
 */
#include "history/ServiceHistory.h"

#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>
#include <memory>
#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

#include "history/FallbackFile.h"
#include "history/HistoryThread.h"

#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "shell/ServiceTrail.h"

namespace orvane {

namespace {

const QString kLocalDatabaseName = QStringLiteral("ServiceHistory.sqlite");
const QString kFallbackName = QStringLiteral("ServiceHistory.fallback.jsonl");

// The account the process runs as, from the system: a launcher, a service or
// sudo may leave the environment without a name, and anyone can set one. A
// different name there is kept beside it, as what the user called himself.
QString UserName() {
  // The display name is the first non-empty of these variables; on builds without Q_OS_UNIX the
  // account stays empty, so only this name, or "unknown", is returned.
  QString display;
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
    display = qEnvironmentVariable(name);
    if (!display.isEmpty()) break;
  }
  QString account;
#ifdef Q_OS_UNIX
  const passwd* entry = ::getpwuid(::geteuid());
  // getpwuid returns null for a uid with no passwd entry; the number is then used instead, giving
  // for example "uid 1001".
  account = entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("uid %1").arg(::geteuid());
#endif
  if (account.isEmpty()) return display.isEmpty() ? QStringLiteral("unknown") : display;
  // Example: display "tech1" and account "root" give "root (tech1)"; display "root" or empty gives
  // just "root".
  return display.isEmpty() || display == account ? account : account + QStringLiteral(" (") + display + QLatin1Char(')');
}

// The device's own outcome wins; only when it has none and the action failed is the action-wide
// outcome used. Examples: device None, failed, action Canceled gives "canceled"; device None,
// failed, action None gives "failed"; device None and succeeded gives "succeeded" whatever
// actionOutcome says.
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

QString Joined(const QString& a, const QString& b) {
  // Joins two notices with one space, skipping either side when empty so no stray spaces appear.
  return a.isEmpty() ? b : b.isEmpty() ? a : a + QLatin1Char(' ') + b;
}

// The records this workstation kept while the shared database was away, sent
// on to it and marked sent. False only when the shared database refused them.
bool SendWaiting(const HistoryPlace& place, HistoryDatabase& shared, int busyTimeoutMs) {
  // No local file means nothing waits, so none is opened here.
  if (!QFileInfo::exists(place.local.path)) return true;
  HistoryDatabase local(place.local, busyTimeoutMs);
  QVector<ServiceRecord> waiting;
  // A local database that cannot be opened or read does not count as a refusal: the caller still
  // sends the new records.
  if (!local.Open() || !local.Select(waiting, true) || waiting.isEmpty()) return true;
  // Records are marked sent only after the shared insert succeeded; the result of MarkSent is not
  // checked, and a record sent twice is kept from being stored twice by its id.
  if (!shared.Insert(waiting)) return false;
  QStringList ids;
  for (const ServiceRecord& r : waiting) ids.append(r.id);
  local.MarkSent(ids);
  return true;
}

// On the history thread: what waits on this workstation first, so the
// shared history keeps its order, then the records; every shared record
// after, when readBack asks. A connection that broke since its last use (a
// server restarted) is opened anew once.
bool SendToShared(const HistoryPlace& place, const QVector<ServiceRecord>& records, int busyTimeoutMs,
                  QVector<ServiceRecord>* readBack, QString* error, QString* notice) {
  // Two passes at most: the first uses the cached connection, the second asks
  // history_thread::Shared to open it anew, reached only when an older connection reported itself
  // Broken.
  for (const bool reconnect : {false, true}) {
    bool opened = false;
    HistoryDatabase* shared = history_thread::Shared(*place.shared, reconnect, &opened, error);
    if (!shared) return false;
    if (SendWaiting(place, *shared, busyTimeoutMs) && shared->Insert(records)) {
      *notice = FallbackFile(place.fallbackFile).Replay([shared](const QVector<ServiceRecord>& r) { return shared->Insert(r); });
      // readBack is null when storing; when reading, a failed Select takes the same error and
      // retry path as a failed insert.
      if (!readBack || shared->Select(*readBack)) return true;
    }
    *error = shared->Error();
    // A connection freshly opened in this pass, or an error that is not a broken connection, ends
    // the attempt: a second pass would fail the same way.
    if (opened || !shared->Broken()) return false;
  }
  return false;
}

// The shared database's part of storing or reading, on the history thread,
// waited for only so long: a server that does not answer holds up neither the
// action nor the window.
struct SharedOutcome {
  bool ok = false;
  QVector<ServiceRecord> records;
  QString error;
  QString notice;
  // Notices the shared server sent while the job ran, handed back for the debug log.
  QStringList serverNotices;
};

SharedOutcome WithShared(const HistoryPlace& place, const QVector<ServiceRecord>& records, int busyTimeoutMs, bool read) {
  // Held by shared pointer and captured with copies of place and records, because the job may
  // still run on the history thread after Run gave up waiting and this function returned.
  auto outcome = std::make_shared<SharedOutcome>();
  const bool finished = history_thread::Run([place, records, busyTimeoutMs, read, outcome] {
    // Notices are gathered into this job's outcome only between this call and the one with null
    // below.
    HistoryDatabase::CollectNotices(&outcome->serverNotices);
    outcome->ok = SendToShared(place, records, busyTimeoutMs, read ? &outcome->records : nullptr, &outcome->error,
                               &outcome->notice);
    HistoryDatabase::CollectNotices(nullptr);
  });
  // When the wait ran out, a fresh outcome with ok false is returned rather than the one the late
  // job may still be filling.
  if (finished) return *outcome;
  SharedOutcome late;
  late.error = QStringLiteral("it did not answer within %1 s").arg(history_thread::kWaitMs / 1000);
  return late;
}

}  // namespace

HistoryPlace HistoryPlaceIn(const QString& dataFolder, const QString& sharedAddress) {
  HistoryPlace place;
  // Names are appended directly, so dataFolder must already end with a path separator.
  place.local.path = dataFolder + kLocalDatabaseName;
  place.fallbackFile = dataFolder + kFallbackName;
  // An empty address leaves shared unset: a history kept on this computer only. A non-empty one
  // that is not taken leaves its reason in sharedError.
  if (!sharedAddress.isEmpty()) place.shared = ParseHistoryAddress(sharedAddress, &place.sharedError);
  return place;
}

HistoryPlace HistoryPlaceOf(const Program& program) {
  return HistoryPlaceIn(program.dataFolder, program.site.historyDatabase);
}

ServiceRecord CommonRecordFields() {
  ServiceRecord common;
  common.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The current UTC offset is fixed into the value, so the stored time text carries it, for
  // example "+02:00".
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
    // The first record keeps the common id and time; each later one gets a new id and the common
    // time plus its index in milliseconds, for example the third device at +2 ms, so ids stay
    // distinct and times sort in device order.
    if (!records.isEmpty()) {
      r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      // The devices keep the order they were reached in.
      r.time = common.time.addMSecs(records.size());
    }
    r.action = trail.action;
    r.productType = device.productType;
    r.product = ProductName(device.productType);
    r.serial = device.serial;
    // A negative host serial is stored as 0, the record's value for "no host".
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
  // When no device was reached, one record still notes the action, for the product type that was
  // chosen, with the other device fields left at their defaults.
  if (records.isEmpty()) {
    TrailDevice chosen;
    chosen.productType = trail.chosenProductType;
    add(chosen);
  }
  return records;
}

QString StoreRecords(const HistoryPlace& place, const QVector<ServiceRecord>& records, int busyTimeoutMs,
                     QStringList* serverNotices) {
  QString notice;
  if (!place.sharedError.isEmpty())
    notice = QStringLiteral("The shared service history is not used: ") + place.sharedError + QLatin1Char('.');
  if (place.shared) {
    const SharedOutcome shared = WithShared(place, records, busyTimeoutMs, false);
    if (serverNotices) *serverNotices = shared.serverNotices;
    if (shared.ok) return shared.notice;
    notice = QStringLiteral("The shared service history cannot be reached (") + shared.error +
             QStringLiteral("); records are kept on this computer and sent on later.");
  }
  HistoryDatabase local(place.local, busyTimeoutMs);
  // Local records are marked pending only when a shared database is configured; these are the ones
  // SendWaiting later selects and forwards.
  const bool pending = place.shared.has_value();
  const FallbackFile fallback(place.fallbackFile);
  // After a good local insert, the fallback file is replayed into the same database with the same
  // pending flag.
  if (local.Open() && local.Insert(records, pending))
    return Joined(notice, fallback.Replay([&](const QVector<ServiceRecord>& r) { return local.Insert(r, pending); }));
  QString error;
  // Last resort: the records are appended to the fallback file. Only when that fails too is the
  // record lost, and the notice then names both errors.
  if (!fallback.Append(records, &error))
    return QStringLiteral("The service record was lost: ") + local.Error() + QStringLiteral("; ") + place.fallbackFile +
           QStringLiteral(": ") + error;
  return QStringLiteral("The service history database cannot be written (") + local.Error() +
         QStringLiteral("); records are kept in ") + place.fallbackFile + QLatin1Char('.');
}

void RecordAction(Program& program, bool succeeded) {
  TrailSummary trail;
  // When End reports nothing to record, nothing is stored or logged.
  if (!program.trail.End(succeeded, trail)) return;
  ServiceRecord common = CommonRecordFields();
  // The program's own workstation name replaces the host name set by CommonRecordFields.
  common.workstation = program.workstation;
  const QVector<ServiceRecord> records = RecordsOf(trail, common);
  QStringList serverNotices;
  const QString notice = StoreRecords(HistoryPlaceOf(program), records, HistoryDatabase::kBusyTimeoutMs, &serverNotices);
  for (const QString& line : serverNotices) program.Log(line);
  for (const ServiceRecord& r : records)
    program.Log(QStringLiteral("Service record ") + r.id + QStringLiteral(": ") + r.action + QStringLiteral(", ") +
                r.product + QStringLiteral(" S/N ") + QString::number(r.serial) + QStringLiteral(", ") + r.result);
  if (notice.isEmpty()) return;
  program.Log(QStringLiteral("Service history: ") + notice);
  // Only the first notice of a run reaches the status line; later ones go to the log alone.
  if (program.historyNoticeShown) return;
  program.historyNoticeShown = true;
  program.ui.SetCommStatus(notice);
}

HistoryListing ReadHistory(const HistoryPlace& place) {
  HistoryListing listing;
  if (place.shared) {
    // Whatever waits here is sent on first, so the listing is whole.
    SharedOutcome shared = WithShared(place, {}, HistoryDatabase::kBusyTimeoutMs, true);
    if (shared.ok) {
      listing.records = std::move(shared.records);
      listing.notice = shared.notice;
      return listing;
    }
    listing.notice = QStringLiteral("The shared service history cannot be reached (") + shared.error +
                     QStringLiteral("); shown are the records of this computer.");
  }
  HistoryDatabase local(place.local);
  // Checked after the constructor but before Open, so reading never opens a database file that
  // does not exist. With no file the listing is empty but ok, and keeps any shared-failure notice.
  if (!QFileInfo::exists(place.local.path)) return listing;
  if (!local.Open() || !local.Select(listing.records)) {
    listing.ok = false;
    listing.notice = QStringLiteral("The service history cannot be read: ") + local.Error();
  }
  // This note is added whether or not the database was read, since records in the fallback file
  // appear in neither listing.
  if (FallbackFile(place.fallbackFile).HasWaiting())
    listing.notice = Joined(listing.notice, QStringLiteral("Records that could not be stored in the database are kept in ") +
                                                place.fallbackFile + QLatin1Char('.'));
  return listing;
}

void SendWaitingRecords(const HistoryPlace& place) {
  if (!place.shared) return;
  // Posted rather than Run, so start-up does not wait; the error and notice are dropped.
  history_thread::Post([place] {
    QString error;
    QString notice;
    SendToShared(place, {}, HistoryDatabase::kBusyTimeoutMs, nullptr, &error, &notice);
  });
}

bool HistoryFilter::Matches(const ServiceRecord& r) const {
  // A host's serial also matches the bus devices recorded behind it.
  if (serial > 0 && r.serial != serial && r.hostSerial != serial) return false;
  if (productType > 0 && r.productType != productType) return false;
  if (!action.isEmpty() && !r.action.contains(action, Qt::CaseInsensitive)) return false;
  if (!result.isEmpty() && r.result != result) return false;
  // The day is taken in the record's own stored offset; from and to both include their day.
  const QDate day = r.time.date();
  if (from.isValid() && day < from) return false;
  if (to.isValid() && day > to) return false;
  return true;
}

}  // namespace orvane
