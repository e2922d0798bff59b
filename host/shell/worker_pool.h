#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include "core/commands.h"

namespace lirra {

// Runs command tasks on a pool of the program's own and their completions
// back on the UI thread.
class QtWorkerPool final : public WorkerPool {
 public:
  ~QtWorkerPool() override {
    // A task still stuck at this point waits for a UI thread that has
    // stopped serving; the pool is then left to the process's end rather
    // than waited for without end.
    if (pool_->waitForDone(kLastWaitMs)) delete pool_;
  }

  void run(std::function<void()> task, std::function<void()> then_on_ui) override {
    pool_->start([task = std::move(task), then_on_ui = std::move(then_on_ui)] {
      task();
      QMetaObject::invokeMethod(qApp, then_on_ui, Qt::QueuedConnection);
    });
  }

  // At quit: the commands under way finish before what they use goes away.
  // Some wait for the UI thread (a dialog, hiding Quick Pick), so it keeps
  // serving them meanwhile; `limit_ms` bounds the wait.
  void finish(int limit_ms) {
    const QDeadlineTimer deadline(limit_ms);
    while (!pool_->waitForDone(10) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

 private:
  static constexpr int kLastWaitMs = 1000;
  QThreadPool* pool_ = new QThreadPool;
};

}  // namespace lirra
