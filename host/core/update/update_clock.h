#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lirra::update {

// The updater's waits (a minute after start, six hours between checks, four
// seconds of "Lirra Is Up to Date"). Tests pass a clock that only records.
class UpdateClock {
 public:
  virtual ~UpdateClock() = default;
  // Waits `duration`; answers false when the program is closing instead.
  virtual bool wait(std::chrono::milliseconds duration) = 0;
  // Wakes every wait with false, now and later.
  virtual void stop() = 0;
};

class SteadyUpdateClock final : public UpdateClock {
 public:
  bool wait(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mutex_);
    return !woken_.wait_for(lock, duration, [this] { return stopped_; });
  }
  void stop() override {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
};

}  // namespace lirra::update
