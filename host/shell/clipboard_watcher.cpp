#include "shell/clipboard_watcher.h"

#include <QThread>

#include <exception>

#include "core/clip_rules.h"
#include "core/clip_watch.h"
#include "core/log.h"

namespace lirra {

ClipboardWatcher::ClipboardWatcher(platform::Clipboard& clipboard, const platform::ImageCodec& codec,
                                   const State& state, EventSink& events)
    : clipboard_(clipboard), codec_(codec), state_(state), events_(events) {}

ClipboardWatcher::~ClipboardWatcher() { stop(); }

void ClipboardWatcher::start() {
  if (thread_) return;
  notified_ = clipboard_.notify_changes([this] {
    {
      std::lock_guard lock(mutex_);
      changed_ = true;
    }
    wake_.notify_all();
  });
  thread_.reset(QThread::create([this] { run(); }));
  // The name shows in the system's thread list (and lets the benchmark find it).
  thread_->setObjectName(QStringLiteral("clip-watcher"));
  thread_->start();
}

void ClipboardWatcher::stop() {
  clipboard_.notify_changes(nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_) thread_->wait();
}

bool ClipboardWatcher::await_change(bool look_again_soon) {
  std::unique_lock lock(mutex_);
  const auto woken = [this] { return stopping_ || changed_; };
  // With the clipboard's own change notice the watcher sleeps until a change.
  // The 400 ms look is for systems without one, and for a change that came
  // while the program was writing (decided once its write is marked).
  if (notified_ && !look_again_soon)
    wake_.wait(lock, woken);
  else
    wake_.wait_for(lock, kClipPollInterval, woken);
  changed_ = false;
  return !stopping_;
}

bool ClipboardWatcher::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void ClipboardWatcher::run() {
  ClipWatch watch(clipboard_, codec_, state_);
  watch.begin();
  bool undecided = false;
  while (await_change(undecided)) {
    const auto change = watch.poll();
    undecided = !change && state_.own_writes.load() > 0;
    if (!change) continue;
    if (const auto settle = clipboard_.settle_delay(); settle.count() > 0 && !pause(settle)) return;
    // A failure anywhere ends this one change; the loop goes on.
    try {
      if (auto payload = watch.take(*change)) events_.send(kEventClip, *payload, std::string(kMainLabel));
      else if (auto chars = watch.too_long()) events_.send(kEventClipTooLong, Json{{"chars", *chars}}, std::string(kMainLabel));
    } catch (const std::exception& error) {
      log::failure(log::Area::Clipboard, std::string("a copy was not captured: ") + error.what());
    }
  }
}

}  // namespace lirra
