#include <gtest/gtest.h>

#include "api/throttle.hpp"

using namespace lirra::sync;

TEST(Throttle, BucketAllowsABurstThenRefillsAtItsRate) {
  auto t = memoryThrottle();
  const int64_t perMinute = 6;  // one token every 10 s
  int64_t now = 1000000;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(t->waitMs("accounts", "10.0.0.1", perMinute, now), 0) << i;
    t->spend("accounts", "10.0.0.1", perMinute, now);
  }
  EXPECT_EQ(t->waitMs("accounts", "10.0.0.1", perMinute, now), 10000);
  // Other addresses and other kinds have buckets of their own.
  EXPECT_EQ(t->waitMs("accounts", "10.0.0.2", perMinute, now), 0);
  EXPECT_EQ(t->waitMs("links", "10.0.0.1", perMinute, now), 0);
  // Looking often does not slow the refill down.
  for (int64_t ms = 1; ms < 10000; ms += 7) t->waitMs("accounts", "10.0.0.1", perMinute, now + ms);
  EXPECT_EQ(t->waitMs("accounts", "10.0.0.1", perMinute, now + 10000), 0);
  t->spend("accounts", "10.0.0.1", perMinute, now + 10000);
  EXPECT_GT(t->waitMs("accounts", "10.0.0.1", perMinute, now + 10000), 0);
}

TEST(Throttle, PausesDoubleAfterEachFailureAndEndOnSuccess) {
  auto t = memoryThrottle();
  struct Step {
    int64_t failAt, pause;
  };
  const Step steps[] = {{0, 1000}, {1000, 2000}, {3000, 4000}, {7000, 8000}};
  for (const auto& s : steps) {
    EXPECT_EQ(t->pausedMs("recover|acc", s.failAt), 0);
    t->fail("recover|acc", 1000, s.failAt);
    EXPECT_EQ(t->pausedMs("recover|acc", s.failAt), s.pause);
  }
  EXPECT_EQ(t->pausedMs("recover|other", 7000), 0);
  t->succeed("recover|acc");
  EXPECT_EQ(t->pausedMs("recover|acc", 7000), 0);
}

TEST(Throttle, PausesStopGrowingAtAnHour) {
  auto t = memoryThrottle();
  int64_t now = 0;
  for (int i = 0; i < 40; ++i) {
    now += t->pausedMs("k", now);
    t->fail("k", 1000, now);
  }
  EXPECT_EQ(t->pausedMs("k", now), 3600000);
}

TEST(Throttle, CountsEachAccountsRequestsPerDay) {
  auto t = memoryThrottle();
  const int64_t day = 20000;
  for (int64_t n = 1; n <= 3; ++n) EXPECT_EQ(t->countRequest("a", day), n);
  EXPECT_EQ(t->countRequest("b", day), 1);
  EXPECT_EQ(t->countRequest("a", day + 1), 1);  // a new day starts from nothing
  t->sweep((day + 1) * 86400000);
  EXPECT_EQ(t->countRequest("b", day + 1), 1);
}

TEST(Throttle, PerSecondAllowanceCountsCostsAndStartsAgainAfterASecond) {
  auto t = memoryThrottle();
  int64_t now = 5000000;
  EXPECT_TRUE(t->takePerSecond("relay|a|d1", 3, 10, now));
  EXPECT_TRUE(t->takePerSecond("relay|a|d1", 7, 10, now + 500));
  // Full: neither one more nor a relay of several copies goes, and a refusal takes nothing.
  EXPECT_FALSE(t->takePerSecond("relay|a|d1", 1, 10, now + 999));
  EXPECT_FALSE(t->takePerSecond("relay|a|d1", 2, 10, now + 999));
  // Another device has its own allowance.
  EXPECT_TRUE(t->takePerSecond("relay|a|d2", 10, 10, now + 999));
  // The next second starts with the first message after this one ended.
  EXPECT_TRUE(t->takePerSecond("relay|a|d1", 10, 10, now + 1000));
  EXPECT_FALSE(t->takePerSecond("relay|a|d1", 1, 10, now + 1999));
  // More copies than a whole second allows never go.
  EXPECT_FALSE(t->takePerSecond("relay|a|d3", 11, 10, now));
  // Swept once over, the same device starts from a full second.
  t->sweep(now + 5000);
  EXPECT_TRUE(t->takePerSecond("relay|a|d1", 10, 10, now + 5000));
}
