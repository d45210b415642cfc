#include "history/HistoryThread.h"

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane::history_thread {

namespace {

using Clock = std::chrono::steady_clock;

class Worker {
 public:
  Worker() : thread_([this] { Loop(); }), watchdog_([this] { Watch(); }) {}

  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }

  bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  HistoryDatabase* Shared(const HistoryLocation& where, bool reconnect, bool* opened, QString* error) {
    const QString key = where.Describe();
    *opened = false;
    {
      std::lock_guard lock(mutex_);
      auto it = connections_.find(key);
      if (it != connections_.end() && !reconnect) return it->second.get();
      if (it != connections_.end()) connections_.erase(it);
    }
    auto db = std::make_unique<HistoryDatabase>(where);
    if (!db->Open()) {
      *error = db->Error();
      return nullptr;
    }
    *opened = true;
    std::lock_guard lock(mutex_);
    return (connections_[key] = std::move(db)).get();
  }

  // Ends both threads, waiting a moment for a job that still runs; one held
  // by a server that does not answer is left to the end of the process.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    std::unique_lock lock(mutex_);
    const bool stopped = wake_.wait_for(lock, std::chrono::seconds(2), [this] { return stopped_; });
    lock.unlock();
    watchdog_.join();
    if (stopped) thread_.join();
    else thread_.detach();
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) break;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      jobStarted_ = Clock::now();
      busy_ = true;
      wake_.notify_all();
      lock.unlock();
      job();
      lock.lock();
      busy_ = false;
    }
    // The connections belong to this thread and close on it.
    std::map<QString, std::unique_ptr<HistoryDatabase>> connections = std::move(connections_);
    lock.unlock();
    connections.clear();
    lock.lock();
    stopped_ = true;
    wake_.notify_all();
  }

  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!busy_) {
        wake_.wait(lock, [this] { return stopping_ || busy_; });
        continue;
      }
      const Clock::time_point started = jobStarted_;
      const Clock::time_point deadline = started + std::chrono::milliseconds(kJobLimitMs);
      if (wake_.wait_until(lock, deadline, [&] { return stopping_ || !busy_ || jobStarted_ != started; })) continue;
      // The job has waited on the server too long: cut its connections, so
      // the statement fails, and open them anew next time.
      for (auto& [key, db] : connections_) db->Cut();
      wake_.wait(lock, [&] { return stopping_ || !busy_ || jobStarted_ != started; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::map<QString, std::unique_ptr<HistoryDatabase>> connections_;
  Clock::time_point jobStarted_;
  bool busy_ = false;
  bool stopping_ = false;
  bool stopped_ = false;
  std::thread thread_;
  std::thread watchdog_;
};

Worker& TheWorker() {
  // Made on first use and never destroyed by the end of the process: it
  // stops with the application, while the database drivers are still there.
  static Worker* worker = [] {
    auto* w = new Worker;
    if (QCoreApplication::instance()) qAddPostRoutine([] { TheWorker().Stop(); });
    return w;
  }();
  return *worker;
}

}  // namespace

bool Run(const std::function<void()>& job, int waitMs) {
  Worker& worker = TheWorker();
  if (worker.OnThread()) {
    job();
    return true;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  worker.Post([job, done] {
    job();
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->cv.notify_all();
  });
  std::unique_lock lock(done->mutex);
  return done->cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return done->done; });
}

void Post(std::function<void()> job) { TheWorker().Post(std::move(job)); }

HistoryDatabase* Shared(const HistoryLocation& where, bool reconnect, bool* opened, QString* error) {
  return TheWorker().Shared(where, reconnect, opened, error);
}

}  // namespace orvane::history_thread
