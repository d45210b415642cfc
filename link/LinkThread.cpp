#include "link/LinkThread.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QTimer>
#include <memory>

namespace orvane {

// Lives on the link thread; Qt's event queue only wakes it. The actions
// themselves pass through the link thread's own queue under a std::mutex, a
// hand-over that ThreadSanitizer sees (Qt's queue is invisible to it).
class LinkWorker : public QObject {
  Q_OBJECT
 public:
  explicit LinkWorker(LinkThread& link) : link_(link) {}
 public slots:
  void RunNext() { link_.RunNext(); }

 private:
  LinkThread& link_;
};

LinkThread::LinkThread() : worker_(new LinkWorker(*this)) {
  thread_.setObjectName(QStringLiteral("link"));
  worker_->moveToThread(&thread_);
  // The thread's last work, on the thread itself, under the lock that Stop
  // takes after its wait (see there).
  QObject::connect(&thread_, &QThread::finished, [this] {
    std::lock_guard lock(mutex_);
    delete worker_;
    worker_ = nullptr;
  });
  thread_.start();
}

LinkThread::~LinkThread() { Stop(); }

void LinkThread::Queue(std::function<void()> work, bool action) {
  // The wake-up is sent under the lock too: the link thread may delete the
  // worker once it has run the last action (the one that ends the thread).
  std::lock_guard lock(mutex_);
  if (!worker_) return;  // the thread has ended: nothing runs any more
  queue_.push_back({std::move(work), action});
  if (action) ++pending_;
  QMetaObject::invokeMethod(worker_, "RunNext", Qt::QueuedConnection);
}

void LinkThread::RunNext() {
  Queued next;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    next = std::move(queue_.front());
    queue_.pop_front();
  }
  next.work();
  if (next.action) --pending_;
}

void LinkThread::SetIdleWork(std::function<void()> step) {
  PostHousekeeping([this, step = std::move(step)] {
    // A zero-interval timer fires whenever the thread's queue is empty.
    auto* idle = new QTimer(worker_);
    idle->setInterval(0);
    QObject::connect(idle, &QTimer::timeout, worker_, [this, step] {
      if (pending_.load() == 0) step();
    });
    idle->start();
  });
}

bool LinkThread::RunAndWait(std::function<void()> work, int timeoutMs) {
  // Shared with the queued call, which may run after we have given up waiting.
  struct Call {
    QSemaphore done;
    std::atomic<bool> ran{false};
  };
  auto call = std::make_shared<Call>();
  Post([work = std::move(work), call] {
    work();
    call->ran.store(true, std::memory_order_release);
    call->done.release();
  });
  return call->done.tryAcquire(1, timeoutMs) && call->ran.load(std::memory_order_acquire);
}

void LinkThread::Stop() {
  if (!thread_.isRunning()) return;
  // Queued behind everything already posted, so that runs first.
  PostHousekeeping([this] { thread_.quit(); });
  thread_.wait();
  // QThread's wait synchronises inside Qt, where ThreadSanitizer cannot see
  // it; the lock makes everything the link thread did visibly happen before
  // what follows.
  const std::lock_guard lock(mutex_);
}

}  // namespace orvane

#include "LinkThread.moc"
