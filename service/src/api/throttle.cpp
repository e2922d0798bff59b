/*
 * An in-process Throttle that keeps token buckets, failure pauses, per-second windows and daily
 * request counts in four string-keyed maps. Each call finds or creates its entry and brings it up
 * to `now` only when touched: refill catches a bucket up before it is read or spent. sweep drops
 * entries that no longer differ from a fresh one. The class takes no lock of its own, so its
 * callers must not use it from two threads at once.
 */
#include "api/throttle.hpp"

#include <algorithm>

namespace lirra::sync {
namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60000;
// One hour: the longest pause, and also how long a pause is remembered after it ends (see sweep).
constexpr int64_t kLongestPause = 3600000;
// Milliseconds in a day; sweep keeps a usage entry only while its `day` equals now / kDay, so
// callers must count days the same way.
constexpr int64_t kDay = 86400000;

// A token is worth kMinute credit, and a bucket of perMinute tokens earns perMinute
// credit every millisecond: whole numbers throughout, so frequent looks lose nothing.
class MemoryThrottle : public Throttle {
 public:
  int64_t waitMs(const std::string& kind, const std::string& key, int64_t perMinute, int64_t now) override {
    auto it = buckets_.find(kind + '|' + key);
    // A bucket never spent is full, so there is no wait, and looking creates no entry.
    if (it == buckets_.end()) return 0;
    auto& b = refill(it->second, perMinute, now);
    if (b.credit >= kMinute) return 0;
    // Rounds up the missing credit over the earning rate: with perMinute 10 and credit 59995 this
    // is (5 + 9) / 10 = 1 ms; in debt at -60000 it is (120000 + 9) / 10 = 12000 ms.
    return (kMinute - b.credit + perMinute - 1) / perMinute;
  }

  void spend(const std::string& kind, const std::string& key, int64_t perMinute, int64_t now) override {
    auto [it, fresh] = buckets_.try_emplace(kind + '|' + key);
    // A new bucket starts full (a whole burst of perMinute tokens) with `at` set to now, so the
    // refill below adds nothing.
    if (fresh) it->second = Bucket{perMinute * kMinute, now, perMinute};
    refill(it->second, perMinute, now).credit -= kMinute;
  }

  int64_t pausedMs(const std::string& key, int64_t now) override {
    auto it = pauses_.find(key);
    return it == pauses_.end() ? 0 : std::max<int64_t>(0, it->second.until - now);
  }

  void fail(const std::string& key, int64_t baseMs, int64_t now) override {
    auto& p = pauses_[key];
    int64_t pause = baseMs;
    // The first failure pauses baseMs and each later one doubles it: with baseMs 1000 and three
    // earlier failures the pause is 8000 ms. The loop stops once an hour is reached, so a long run
    // of failures cannot overflow.
    for (int64_t i = 0; i < p.failures && pause < kLongestPause; ++i) pause *= 2;
    ++p.failures;
    p.until = now + std::min(pause, kLongestPause);
  }

  void succeed(const std::string& key) override { pauses_.erase(key); }

  int64_t countRequest(const std::string& account, int64_t day) override {
    auto& u = usage_[account];
    // A new day starts the count again, so the first request of a day answers 1.
    if (u.day != day) u = Usage{day, 0};
    return ++u.count;
  }

  bool takePerSecond(const std::string& key, int64_t cost, int64_t perSecond, int64_t now) override {
    auto& s = seconds_[key];
    // A fixed window that begins at the first message after the last window ended, not a sliding
    // one.
    if (now - s.start >= kSecond) s = Second{now, 0};
    // All or nothing: a cost that does not fit takes nothing, and a cost above perSecond is always
    // refused.
    if (s.count + cost > perSecond) return false;
    s.count += cost;
    return true;
  }

  void sweep(int64_t now) override {
    // A bucket that has refilled to full behaves like an absent one (waitMs answers 0, spend
    // recreates it full), so it is dropped.
    for (auto it = buckets_.begin(); it != buckets_.end();)
      it = refill(it->second, it->second.perMinute, now).credit >= it->second.perMinute * kMinute
               ? buckets_.erase(it)
               : std::next(it);
    // A failure is remembered for an hour after its pause ended, so slow guessing still doubles.
    for (auto it = pauses_.begin(); it != pauses_.end();)
      it = it->second.until + kLongestPause < now ? pauses_.erase(it) : std::next(it);
    // An ended window would be restarted by takePerSecond anyway.
    for (auto it = seconds_.begin(); it != seconds_.end();)
      it = now - it->second.start >= kSecond ? seconds_.erase(it) : std::next(it);
    // Counts of an earlier day would be reset by countRequest anyway.
    for (auto it = usage_.begin(); it != usage_.end();)
      it = it->second.day != now / kDay ? usage_.erase(it) : std::next(it);
  }

 private:
  struct Bucket {
    // Credit is counted in thousandths of a second of a token (kMinute per token); perMinute is
    // kept so that sweep knows the bucket's full level.
    int64_t credit = 0, at = 0, perMinute = 1;
  };
  struct Pause {
    int64_t failures = 0, until = 0;
  };
  struct Second {
    int64_t start = 0, count = 0;
  };
  struct Usage {
    int64_t day = 0, count = 0;
  };

  // Adds perMinute credit per elapsed millisecond, capped at one full burst: with perMinute 10,
  // 3000 ms add 30000, half a token. A time at or before `at` changes nothing, and a new rate
  // takes effect from this call.
  static Bucket& refill(Bucket& b, int64_t perMinute, int64_t now) {
    b.perMinute = perMinute;
    if (now > b.at) {
      b.credit = std::min(perMinute * kMinute, b.credit + (now - b.at) * perMinute);
      b.at = now;
    }
    return b;
  }

  std::map<std::string, Bucket> buckets_;
  std::map<std::string, Pause> pauses_;
  std::map<std::string, Usage> usage_;  // by account
  std::map<std::string, Second> seconds_;
};

}  // namespace

// Each call makes a fresh, empty set of limits.
std::unique_ptr<Throttle> memoryThrottle() { return std::make_unique<MemoryThrottle>(); }

}  // namespace lirra::sync
