// The per-address and per-account limits in the shared PostgreSQL database, so
// that every instance on it counts the same buckets, pauses, daily requests and
// live messages per second.
// A connection of its own: a failed recovery must stay counted even though its
// request's transaction rolls back, and a count is never worth waiting for a disk
// flush (synchronous_commit off: a crash of the database may forget the last few
// counts, never the service's data).
#include "api/throttle.hpp"
#include "storage/pg/conn.hpp"
#include "storage/storage.hpp"

namespace lirra::sync {
namespace {

using pg::Params;

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60000;
constexpr int64_t kLongestPause = 3600000;
constexpr int64_t kDay = 86400000;

// The same arithmetic as the in-memory buckets: a token is worth a minute of
// credit, and a bucket earns perMinute credit each millisecond up to perMinute tokens.
class PgThrottle final : public Throttle {
 public:
  explicit PgThrottle(const std::string& url) : db_(url) { setUp(); }

  int64_t waitMs(const std::string& kind, const std::string& key, int64_t perMinute, int64_t now) override {
    auto r = run("SELECT credit, at FROM limit_buckets WHERE kind=$1 AND key=$2", Params().text(kind).text(key));
    if (r.rows() == 0) return 0;
    int64_t credit = r.num(0, 0), at = r.num(0, 1);
    if (now > at) credit = std::min(perMinute * kMinute, credit + (now - at) * perMinute);
    if (credit >= kMinute) return 0;
    return (kMinute - credit + perMinute - 1) / perMinute;
  }

  void spend(const std::string& kind, const std::string& key, int64_t perMinute, int64_t now) override {
    // One statement, so two instances spending at once both count.
    run("INSERT INTO limit_buckets(kind, key, credit, at, per_minute) VALUES($1, $2, $3::bigint * $5 - $5, $4, $3) "
        "ON CONFLICT(kind, key) DO UPDATE SET "
        "credit = LEAST($3::bigint * $5, limit_buckets.credit + GREATEST(0, $4::bigint - limit_buckets.at) * $3) - $5, "
        "at = GREATEST(limit_buckets.at, $4), per_minute = $3",
        Params().text(kind).text(key).num(perMinute).num(now).num(kMinute));
  }

  int64_t pausedMs(const std::string& key, int64_t now) override {
    auto r = run("SELECT until_ms FROM limit_pauses WHERE key=$1", Params().text(key));
    return r.rows() == 0 ? 0 : std::max<int64_t>(0, r.num(0, 0) - now);
  }

  void fail(const std::string& key, int64_t baseMs, int64_t now) override {
    // The first failure pauses baseMs, each further one twice the last, up to an hour.
    run("INSERT INTO limit_pauses(key, failures, until_ms) VALUES($1, 1, $2::bigint + LEAST($3::bigint, $4)) "
        "ON CONFLICT(key) DO UPDATE SET failures = limit_pauses.failures + 1, until_ms = $2::bigint + "
        "LEAST($4::numeric, $3::numeric * power(2::numeric, LEAST(limit_pauses.failures, 64)))::bigint",
        Params().text(key).num(now).num(baseMs).num(kLongestPause));
  }

  void succeed(const std::string& key) override { run("DELETE FROM limit_pauses WHERE key=$1", Params().text(key)); }

  int64_t countRequest(const std::string& account, int64_t day) override {
    auto r = run("INSERT INTO limit_days(account, day, requests) VALUES($1, $2, 1) "
                 "ON CONFLICT(account, day) DO UPDATE SET requests = limit_days.requests + 1 RETURNING requests",
                 Params().text(account).num(day));
    return r.num(0, 0);
  }

  bool takePerSecond(const std::string& key, int64_t cost, int64_t perSecond, int64_t now) override {
    if (cost > perSecond) return false;
    // One statement: the row is locked while it is decided, so messages through two
    // instances at once are both counted. No row back: the second is spent.
    auto r = run("INSERT INTO limit_seconds(key, started, count) VALUES($1, $2, $3) "
                 "ON CONFLICT(key) DO UPDATE SET "
                 "started = CASE WHEN $2::bigint - limit_seconds.started >= $5 THEN $2::bigint "
                 "ELSE limit_seconds.started END, "
                 "count = CASE WHEN $2::bigint - limit_seconds.started >= $5 THEN $3::bigint "
                 "ELSE limit_seconds.count + $3::bigint END "
                 "WHERE $2::bigint - limit_seconds.started >= $5 OR limit_seconds.count + $3::bigint <= $4 "
                 "RETURNING count",
                 Params().text(key).num(now).num(cost).num(perSecond).num(kSecond));
    return r.rows() == 1;
  }

  void sweep(int64_t now) override {
    run("DELETE FROM limit_buckets WHERE credit + GREATEST(0, $1::bigint - at) * per_minute >= per_minute * $2::bigint",
        Params().num(now).num(kMinute));
    // A failure is remembered for an hour after its pause ended, so slow guessing still doubles.
    run("DELETE FROM limit_pauses WHERE until_ms + $2::bigint < $1", Params().num(now).num(kLongestPause));
    // Yesterday stays a day longer: instances whose clocks differ a little still agree.
    run("DELETE FROM limit_days WHERE day < $1", Params().num(now / kDay - 1));
    run("DELETE FROM limit_seconds WHERE started < $1", Params().num(now - kSecond));
  }

 private:
  void setUp() { db_.exec("SET synchronous_commit = off"); }

  // A connection lost while idle (the database restarted) is made again once.
  pg::Result run(const char* sql, const Params& p) {
    for (int attempt = 0;; ++attempt) {
      bool fresh = false;
      if (!db_.healthy()) {
        if (!db_.ensure()) throw StorageError("the database is not reachable", true);
        fresh = true;
      }
      try {
        if (fresh) setUp();
        return db_.run(sql, p);
      } catch (const StorageError&) {
        if (db_.healthy() || attempt > 0) throw;
      }
    }
  }

  pg::Conn db_;
};

}  // namespace

std::unique_ptr<Throttle> postgresThrottle(const std::string& url) { return std::make_unique<PgThrottle>(url); }

}  // namespace lirra::sync
