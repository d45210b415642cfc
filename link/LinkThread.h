// The thread that owns the serial line. Actions posted to it run there one at
// a time, to their end, as plain sequential code with blocking I/O; the GUI
// thread never waits for it.
#pragma once

#include <QThread>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace orvane {

class LinkWorker;

class LinkThread {
 public:
  LinkThread();
  ~LinkThread();
  LinkThread(const LinkThread&) = delete;
  LinkThread& operator=(const LinkThread&) = delete;

  // Queues an action; actions run in the order posted. After Stop, nothing
  // is queued.
  void Post(std::function<void()> action) { Queue(std::move(action), true); }
  // Queues the thread's own housekeeping (making and dropping the port, the
  // idle work, the end) in the same order; it does not make the thread Busy,
  // so a close right after start-up is not taken for one during an action.
  void PostHousekeeping(std::function<void()> work) { Queue(std::move(work), false); }
  // Work done, a short step at a time, whenever no action waits (the port
  // search). Each step must return within a fraction of a second.
  void SetIdleWork(std::function<void()> step);
  // True while an action runs or waits to run.
  bool Busy() const { return pending_.load() > 0; }
  // Runs work on the link thread and waits for it at most timeoutMs; false
  // when it did not run in time (the link thread is busy with an action).
  bool RunAndWait(std::function<void()> work, int timeoutMs);
  bool IsCurrentThread() const { return QThread::currentThread() == &thread_; }
  bool Running() const { return thread_.isRunning(); }
  // Lets the running action and everything posted finish, then ends the thread.
  void Stop();

 private:
  friend class LinkWorker;
  void Queue(std::function<void()> work, bool action);
  // Runs the oldest posted work; on the link thread.
  void RunNext();

  QThread thread_;
  LinkWorker* worker_;  // lives on thread_; woken once per posted action; guarded by mutex_
  std::mutex mutex_;
  struct Queued {
    std::function<void()> work;
    bool action = true;  // counted in pending_
  };
  std::deque<Queued> queue_;  // guarded by mutex_
  std::atomic<int> pending_{0};  // actions posted and not yet ended
};

}  // namespace orvane
