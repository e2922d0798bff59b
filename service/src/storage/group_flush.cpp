#include "storage/group_flush.hpp"

#include <iostream>

namespace lirra::sync {

void GroupFlush::start(Post post) {
  post_ = std::move(post);
  thread_ = std::thread([this] { loop(); });
}

void GroupFlush::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  post_ = nullptr;
  waiters_.clear();
}

void GroupFlush::wrote() {
  std::lock_guard lock(mu_);
  ++written_;
}

bool GroupFlush::flushNow() {
  try {
    flush_();
    return true;
  } catch (const std::exception& e) {
    std::cerr << "storage: flush failed: " << e.what() << std::endl;
    return false;
  }
}

void GroupFlush::whenDurable(std::function<void(bool)> then) {
  uint64_t upTo;
  {
    std::lock_guard lock(mu_);
    if (durable_ >= written_) {
      upTo = 0;
    } else {
      upTo = written_;
      if (post_) requested_ = std::max(requested_, upTo);
    }
  }
  if (upTo == 0) return then(true);
  if (!post_) {
    // No flush thread: flush here, like a commit that syncs.
    bool ok = flushNow();
    {
      std::lock_guard lock(mu_);
      durable_ = std::max(durable_, upTo);
    }
    return then(ok);
  }
  waiters_.push_back({upTo, std::move(then)});
  wake_.notify_one();
}

void GroupFlush::loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || requested_ > durable_; });
    if (requested_ <= durable_) return;  // stopping, with nothing asked for
    // Everything written until now goes in this flush, the commits of requests that
    // came in while the last one ran included.
    uint64_t upTo = written_;
    lock.unlock();
    bool ok = flushNow();
    lock.lock();
    // A failed flush is not retried for these commits: their requests are told the
    // service could not store them, and the next flush covers what follows.
    durable_ = std::max(durable_, upTo);
    if (!stopping_) post_([this, upTo, ok] { settle(upTo, ok); });
  }
}

void GroupFlush::settle(uint64_t upTo, bool ok) {
  while (!waiters_.empty() && waiters_.front().upTo <= upTo) {
    auto then = std::move(waiters_.front().then);
    waiters_.pop_front();
    then(ok);
  }
}

}  // namespace lirra::sync
