#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lirra::sync {

// Many commits, one flush. A device is told its push is stored only once it is on
// the disk, and a disk takes a few hundred flushes a second: one flush per request
// would cap the service there. So a commit only writes (the database sees it at
// once), and a thread of its own flushes everything written so far while the I/O
// thread goes on with the next requests; the answers that waited go out together
// after it. Answers that only read wait too when a commit is still unflushed: a
// client must never be shown what a crash could take back.
class GroupFlush {
 public:
  using Flush = std::function<void()>;  // everything written so far to the disk; throws on failure
  using Post = std::function<void(std::function<void()>)>;  // runs a task on the I/O thread

  explicit GroupFlush(Flush flush) : flush_(std::move(flush)) {}
  ~GroupFlush() { stop(); }
  GroupFlush(const GroupFlush&) = delete;
  GroupFlush& operator=(const GroupFlush&) = delete;

  // From here on flushes run on the flush thread and waiters are called through
  // `post`. Until then (and after stop) a wait flushes at once, on the caller's thread.
  void start(Post post);
  // Ends the flush thread; what it was asked for is flushed first, its waiters dropped.
  void stop();

  // A commit (or a read that must not be shown before the disk has it) ended.
  void wrote();
  // `then(durable)` runs once everything written before this call is on the disk:
  // at once when nothing waits, else on the I/O thread after the flush; `durable`
  // is false when that flush failed.
  void whenDurable(std::function<void(bool)> then);

 private:
  void loop();
  void settle(uint64_t upTo, bool ok);
  bool flushNow();

  Flush flush_;
  Post post_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable wake_;
  uint64_t written_ = 0;    // commits written (guarded by mu_)
  uint64_t requested_ = 0;  // highest commit a waiter needs on the disk (mu_)
  uint64_t durable_ = 0;    // commits known to be on the disk (mu_)
  bool stopping_ = false;   // (mu_)
  struct Waiter {
    uint64_t upTo;
    std::function<void(bool)> then;
  };
  std::deque<Waiter> waiters_;  // I/O thread only, in order of upTo
};

}  // namespace lirra::sync
