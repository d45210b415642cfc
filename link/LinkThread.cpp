#include "link/LinkThread.h"

#include <QMetaObject>
#include <QSemaphore>
#include <memory>
#include <QTimer>

namespace orvane {

LinkThread::LinkThread() : worker_(new QObject) {
  thread_.setObjectName(QStringLiteral("link"));
  worker_->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

LinkThread::~LinkThread() { Stop(); }

void LinkThread::Post(std::function<void()> action) {
  ++pending_;
  QMetaObject::invokeMethod(
      worker_,
      [this, action = std::move(action)] {
        action();
        --pending_;
      },
      Qt::QueuedConnection);
}

void LinkThread::SetIdleWork(std::function<void()> step) {
  QMetaObject::invokeMethod(
      worker_,
      [this, step = std::move(step)] {
        // A zero-interval timer fires whenever the thread's queue is empty.
        auto* idle = new QTimer(worker_);
        idle->setInterval(0);
        QObject::connect(idle, &QTimer::timeout, worker_, [this, step] {
          if (pending_.load() == 0) step();
        });
        idle->start();
      },
      Qt::QueuedConnection);
}

bool LinkThread::RunAndWait(std::function<void()> work, int timeoutMs) {
  // Shared with the queued call, which may run after we have given up waiting.
  auto done = std::make_shared<QSemaphore>();
  Post([work = std::move(work), done] {
    work();
    done->release();
  });
  return done->tryAcquire(1, timeoutMs);
}

void LinkThread::Stop() {
  if (!thread_.isRunning()) return;
  // Queued behind everything already posted, so that runs first.
  QMetaObject::invokeMethod(worker_, [this] { thread_.quit(); }, Qt::QueuedConnection);
  thread_.wait();
}

}  // namespace orvane
