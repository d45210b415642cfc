// Uploads being programmed, noted in a shop's shared service history: each
// workstation notes when its programming starts and when it has ended, so
// that another workstation that meets the instrument can say where an
// unfinished upload was started (that workstation holds its plan). Only
// with a shared history; the shared database is worked with on the history
// thread, waited for only so long, and a database that cannot be reached
// never stops an upload: the caller logs what went wrong and goes on.
#pragma once

#include <QString>
#include <QVector>
#include <utility>

#include "history/HistoryDatabase.h"
#include "history/ServiceHistory.h"

namespace orvane {

// How long an upload waits for the shared database to note or answer.
constexpr int kUploadMarkWaitMs = 3000;

// False (with the reason) when no shared history is configured, it could not
// be reached or did not answer in time.
bool NoteUploadStarted(const HistoryPlace& place, const UploadMark& mark, QString* error,
                       int waitMs = kUploadMarkWaitMs);
bool NoteUploadEnded(const HistoryPlace& place, int productType, int serial, const QString& workstation,
                     QString* error, int waitMs = kUploadMarkWaitMs);

// Of the instruments (product type, serial number), those whose latest
// upload another workstation started and never ended.
bool FindUploadsUnfinishedElsewhere(const HistoryPlace& place, const QVector<std::pair<int, int>>& instruments,
                                    const QString& workstation, QVector<UploadMark>& found, QString* error,
                                    int waitMs = kUploadMarkWaitMs);

}  // namespace orvane
