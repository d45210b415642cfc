/*
 * Notes the start and end of uploads in the shared service history, and finds instruments whose
 * latest upload another workstation left unfinished. Each public function hands a small job to
 * WithSharedDatabase. WithSharedDatabase runs the job on the history thread, waits at most waitMs,
 * and retries once on a fresh connection. Every failure comes back as false with a reason, for the
 * caller to log.
 */
#include "history/UploadMarks.h"

#include <memory>

#include "history/HistoryThread.h"

namespace orvane {

namespace {

// Runs work against the shared database on the history thread, waiting at
// most waitMs; a connection that broke since its last use (a server
// restarted) is opened anew once.
bool WithSharedDatabase(const HistoryPlace& place, const std::function<bool(HistoryDatabase&)>& work, QString* error,
                        int waitMs) {
  if (!place.shared) {
    // Without a shared history, the reason the site's address was not taken is given when there is
    // one.
    if (error) *error = place.sharedError.isEmpty() ? QStringLiteral("no shared service history") : place.sharedError;
    return false;
  }
  struct Outcome {
    bool ok = false;
    QString error;
  };
  // Shared ownership, and copies of where and work, because the job may still run after the wait
  // ran out and this function returned.
  auto outcome = std::make_shared<Outcome>();
  const HistoryLocation where = *place.shared;
  const bool finished = history_thread::Run(
      [where, work, outcome] {
        for (const bool reconnect : {false, true}) {
          bool opened = false;
          HistoryDatabase* shared = history_thread::Shared(where, reconnect, &opened, &outcome->error);
          if (!shared) return;
          if (work(*shared)) {
            outcome->ok = true;
            return;
          }
          outcome->error = shared->Error();
          // A second pass runs only when an older connection reported itself broken; a freshly
          // opened one failing ends the job.
          if (opened || !shared->Broken()) return;
        }
      },
      waitMs);
  if (!finished) {
    if (error) *error = QStringLiteral("it did not answer within %1 ms").arg(waitMs);
    return false;
  }
  if (error) *error = outcome->error;
  return outcome->ok;
}

}  // namespace

bool NoteUploadStarted(const HistoryPlace& place, const UploadMark& mark, QString* error, int waitMs) {
  return WithSharedDatabase(place, [mark](HistoryDatabase& db) { return db.InsertUploadMark(mark); }, error, waitMs);
}

bool NoteUploadEnded(const HistoryPlace& place, int productType, int serial, const QString& workstation,
                     QString* error, int waitMs) {
  return WithSharedDatabase(
      place, [=](HistoryDatabase& db) { return db.EndUploadMarks(productType, serial, workstation); }, error, waitMs);
}

bool FindUploadsUnfinishedElsewhere(const HistoryPlace& place, const QVector<std::pair<int, int>>& instruments,
                                    const QString& workstation, QVector<UploadMark>& found, QString* error,
                                    int waitMs) {
  // Filled on the history thread; read here only when the job finished.
  auto marks = std::make_shared<QVector<UploadMark>>();
  const bool ok = WithSharedDatabase(
      place,
      [instruments, workstation, marks](HistoryDatabase& db) {
        // Cleared at the start because a second pass after reconnecting runs the job again.
        marks->clear();
        for (const auto& [productType, serial] : instruments) {
          std::optional<UploadMark> latest;
          if (!db.LatestUploadMark(productType, serial, latest)) return false;
          // Only each instrument's latest mark counts: an ended mark, or an unended one from this
          // workstation, is not reported.
          if (latest && !latest->ended && latest->workstation != workstation) marks->append(*latest);
        }
        return true;
      },
      error, waitMs);
  // On failure, found is emptied rather than left with partial results.
  found = ok ? *marks : QVector<UploadMark>();
  return ok;
}

}  // namespace orvane
