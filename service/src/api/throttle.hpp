#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace lirra::sync {

// Limits that hold per client address or per account across requests: token
// buckets (so many a minute, with a burst of the same size), growing pauses after
// failures and each account's requests of the day. One instance on SQLite keeps
// them in memory; instances sharing a PostgreSQL database keep them there, so a
// client gains nothing by spreading its requests over the instances.
class Throttle {
 public:
  virtual ~Throttle() = default;
  // Milliseconds until `key` has a token in bucket `kind` (0: one is there now).
  virtual int64_t waitMs(const std::string& kind, const std::string& key, int64_t perMinute, int64_t now) = 0;
  // Spends a token (the bucket may go into debt: a burst is paid back later).
  virtual void spend(const std::string& kind, const std::string& key, int64_t perMinute, int64_t now) = 0;
  // Growing pause after failures: the first failure pauses `baseMs`, each further one doubles it (up to an hour).
  virtual int64_t pausedMs(const std::string& key, int64_t now) = 0;
  virtual void fail(const std::string& key, int64_t baseMs, int64_t now) = 0;
  virtual void succeed(const std::string& key) = 0;
  // Counts one request of `account` on `day` (days since the epoch); answers its requests that day so far.
  virtual int64_t countRequest(const std::string& account, int64_t day) = 0;
  // A per-second allowance of `perSecond` for `key` (a device's live messages: `who`
  // and relays with every copy they make): takes `cost` from this second's and answers
  // true, or takes nothing and answers false when that would go past it. A second
  // starts with the first message after the last one ended.
  virtual bool takePerSecond(const std::string& key, int64_t cost, int64_t perSecond, int64_t now) = 0;
  // Forgets buckets that are full again and pauses long over.
  virtual void sweep(int64_t now) = 0;
};

std::unique_ptr<Throttle> memoryThrottle();
// Kept in the PostgreSQL database at `url` (postgresql://…), seen by every instance on it.
std::unique_ptr<Throttle> postgresThrottle(const std::string& url);

}  // namespace lirra::sync
