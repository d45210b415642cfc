#include "link/LinkThread.h"

#include <QMetaObject>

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

void LinkThread::Stop() {
  if (!thread_.isRunning()) return;
  thread_.quit();
  thread_.wait();
}

}  // namespace orvane
