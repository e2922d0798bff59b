#pragma once
#include <QCoreApplication>
#include <QThreadPool>

#include "core/commands.h"

namespace lirra {

// Runs command tasks on Qt's thread pool and their completions back on the
// UI thread.
class QtWorkerPool final : public WorkerPool {
 public:
  void run(std::function<void()> task, std::function<void()> then_on_ui) override {
    QThreadPool::globalInstance()->start([task = std::move(task), then_on_ui = std::move(then_on_ui)] {
      task();
      QMetaObject::invokeMethod(qApp, then_on_ui, Qt::QueuedConnection);
    });
  }
};

}  // namespace lirra
