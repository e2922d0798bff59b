#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <vector>

#include "storage/group_flush.hpp"

using namespace lirra::sync;

namespace {

// A flush the test holds until it lets go, and an "I/O thread" that is the test's own.
struct Rig {
  std::mutex mu;
  std::condition_variable cv;
  int started = 0, released = 0;  // flushes begun, flushes allowed to finish
  bool failNext = false;
  std::queue<std::function<void()>> posted;
  GroupFlush flush{[this] {
    std::unique_lock lock(mu);
    int me = ++started;
    cv.notify_all();
    cv.wait(lock, [&] { return released >= me; });
    if (failNext) {
      failNext = false;
      throw std::runtime_error("disk gone");
    }
  }};

  Rig() {
    flush.start([this](std::function<void()> task) {
      std::lock_guard lock(mu);
      posted.push(std::move(task));
      cv.notify_all();
    });
  }
  ~Rig() {
    release(1000);
    flush.stop();
  }
  void waitStarted(int n) {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return started >= n; }));
  }
  void release(int upTo) {
    std::lock_guard lock(mu);
    released = upTo;
    cv.notify_all();
  }
  // Runs what the flush thread posted back, waiting for the first of it.
  void runPosted() {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !posted.empty(); }));
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      posted.pop();
      lock.unlock();
      task();
      lock.lock();
    }
  }
};

}  // namespace

TEST(GroupFlush, AnswersAtOnceWhenNothingIsUnflushed) {
  Rig rig;
  bool called = false, durable = false;
  rig.flush.whenDurable([&](bool ok) { called = true, durable = ok; });
  EXPECT_TRUE(called && durable);
  EXPECT_EQ(rig.started, 0);
}

TEST(GroupFlush, CommitsMadeDuringAFlushShareTheNextOne) {
  Rig rig;
  std::vector<int> answered;
  rig.flush.wrote();
  rig.flush.whenDurable([&](bool ok) { answered.push_back(ok ? 1 : -1); });
  rig.waitStarted(1);
  // While the first flush runs, three more requests commit and wait: none of them is
  // answered by the flush that began before their commits.
  for (int i = 2; i <= 4; ++i) {
    rig.flush.wrote();
    rig.flush.whenDurable([&answered, i](bool ok) { answered.push_back(ok ? i : -i); });
  }
  rig.release(1);
  rig.runPosted();
  EXPECT_EQ(answered, std::vector<int>{1});
  rig.waitStarted(2);
  rig.release(2);
  rig.runPosted();
  EXPECT_EQ(answered, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(rig.started, 2);  // one flush for the three
  // Everything is on the disk now: a read that comes next is answered at once.
  bool now = false;
  rig.flush.whenDurable([&](bool) { now = true; });
  EXPECT_TRUE(now);
}

TEST(GroupFlush, AFailedFlushFailsOnlyTheAnswersItCovered) {
  Rig rig;
  std::vector<int> answered;
  rig.failNext = true;
  rig.flush.wrote();
  rig.flush.whenDurable([&](bool ok) { answered.push_back(ok ? 1 : -1); });
  rig.waitStarted(1);
  rig.flush.wrote();
  rig.flush.whenDurable([&](bool ok) { answered.push_back(ok ? 2 : -2); });
  rig.release(2);
  rig.runPosted();
  if (answered.size() < 2) rig.runPosted();
  EXPECT_EQ(answered, (std::vector<int>{-1, 2}));
}

TEST(GroupFlush, WithoutAThreadAWaitFlushesInline) {
  int flushes = 0;
  GroupFlush flush([&] { ++flushes; });
  bool durable = false;
  flush.whenDurable([&](bool ok) { durable = ok; });
  EXPECT_EQ(flushes, 0);  // nothing written yet
  flush.wrote();
  flush.wrote();
  flush.whenDurable([&](bool ok) { durable = ok; });
  EXPECT_TRUE(durable);
  EXPECT_EQ(flushes, 1);
}
