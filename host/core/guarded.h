#pragma once
#include <mutex>
#include <utility>

namespace lirra {

// A value with a lock of its own. Every access is one short step (copy out,
// replace, or one call with the lock held), so no code can hold two at once by
// accident or keep one across a wait.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

  // Runs `step` with the lock held; `step` must not block or take another lock.
  template <class Step>
  auto with(Step&& step) {
    std::lock_guard lock(mutex_);
    return step(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace lirra
