// The thread that does the service history's shared-database work for the
// whole process, so that neither the window's thread nor the link's ever
// waits on a server: it keeps one connection to the shared database for the
// life of the process (opened again when it breaks), and a watchdog cuts
// that connection when a job runs past its time, as a server that stopped
// answering would make it.
#pragma once

#include <functional>

#include "history/HistoryDatabase.h"

namespace orvane::history_thread {

// How long a caller waits for a job before it goes on without it.
constexpr int kWaitMs = 6000;
// How long a job may run before the watchdog cuts the shared connection.
constexpr int kJobLimitMs = 10000;

// Runs job there and waits for it at most waitMs; false when it had not
// finished by then (it still runs later, so it must own what it uses). Run
// from a job, it runs the job at once.
bool Run(const std::function<void()>& job, int waitMs = kWaitMs);
// Runs job there, without waiting for it.
void Post(std::function<void()> job);

// Only from a job: the connection to the shared database, opened when there
// is none or when reconnect asks for a new one; nullptr (with the reason)
// when it cannot be opened. opened: it was opened by this call.
HistoryDatabase* Shared(const HistoryLocation& where, bool reconnect, bool* opened, QString* error);

}  // namespace orvane::history_thread
