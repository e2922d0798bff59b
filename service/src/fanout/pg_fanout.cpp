// Cross-instance notices over PostgreSQL. Every instance LISTENs on one channel;
// a notice is a NOTIFY with the notice as payload, or, when it is too large for a
// notification (relay data reaches 64 KiB; PostgreSQL takes under 8,000 bytes),
// a row of bus_messages whose id the NOTIFY carries. Instances write a heartbeat
// and the devices whose live sockets they hold, so that presence and "is that
// device online?" see every instance.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "auth/crypto.hpp"
#include "fanout/fanout.hpp"
#include "storage/pg/conn.hpp"
#include "storage/storage.hpp"

namespace lirra::sync {
namespace {

using pg::Params;

constexpr const char* kChannel = "lirra_sync";
constexpr size_t kInlineNotice = 7000;        // a NOTIFY payload must stay under 8,000 bytes
constexpr int64_t kBeatMs = 2000;             // heartbeat of an instance
constexpr int64_t kAliveMs = 10000;           // an instance unheard of this long is gone
constexpr int64_t kForgetMs = 120000;         // its rows are removed after this
constexpr int64_t kBusMessageMs = 60000;      // large notices are kept this long

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class PgFanout final : public Fanout {
 public:
  explicit PgFanout(std::string url) : url_(std::move(url)), id_(randomToken(12)), send_(url_), notify_(url_) {
    notifyPid_ = PQbackendPID(notify_.raw());
    beat(send_);
  }
  ~PgFanout() override { stop(); }

  void start(Post post, std::function<void(const std::string&)> deliver, std::function<void()> reconnected) override {
    post_ = std::move(post);
    deliver_ = std::move(deliver);
    reconnected_ = std::move(reconnected);
    thread_ = std::thread([this] { listenLoop(); });
    notifier_ = std::thread([this] { notifyLoop(); });
  }

  void stop() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      stopping_ = true;
    }
    queued_.notify_one();
    notifier_.join();  // after sending what is queued
    thread_.join();
    try {
      // Leave quietly: the others stop counting our sockets at once.
      send_.run("DELETE FROM presence WHERE instance=$1", Params().text(id_));
      send_.run("DELETE FROM instances WHERE id=$1", Params().text(id_));
    } catch (const std::exception&) {
    }
  }

  // Notices go out from a thread and a connection of their own, in the order they
  // were published: a push's answer does not wait for the database to take its
  // notice, and notices that queue up meanwhile go in one statement.
  void publish(const std::string& notice) override {
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      queue_.push_back(notice);
    }
    queued_.notify_one();
  }

  void socketOpened(const std::string& account, const std::string& device) override {
    withRetry("presence", [&] {
      send_.run("INSERT INTO presence(instance, account, device, sockets) VALUES($1,$2,$3,1) "
                "ON CONFLICT(account, device, instance) DO UPDATE SET sockets=presence.sockets+1",
                Params().text(id_).text(account).text(device));
    });
  }

  void socketClosed(const std::string& account, const std::string& device) override {
    withRetry("presence", [&] {
      Params key;
      key.text(id_).text(account).text(device);
      send_.run("UPDATE presence SET sockets=sockets-1 WHERE instance=$1 AND account=$2 AND device=$3", key);
      send_.run("DELETE FROM presence WHERE instance=$1 AND account=$2 AND device=$3 AND sockets<=0", key);
    });
  }

  void rewritePresence(const std::vector<std::pair<std::pair<std::string, std::string>, size_t>>& live) override {
    withRetry("presence", [&] {
      send_.exec("BEGIN");
      try {
        send_.run("DELETE FROM presence WHERE instance=$1", Params().text(id_));
        for (const auto& [key, n] : live)
          send_.run("INSERT INTO presence(instance, account, device, sockets) VALUES($1,$2,$3,$4)",
                    Params().text(id_).text(key.first).text(key.second).num(static_cast<int64_t>(n)));
        send_.exec("COMMIT");
      } catch (...) {
        PQclear(PQexec(send_.raw(), "ROLLBACK"));
        throw;
      }
    });
  }

  std::vector<std::string> onlineElsewhere(const std::string& account) override {
    std::vector<std::string> out;
    withRetry("presence", [&] {
      out.clear();
      auto r = send_.run("SELECT DISTINCT p.device FROM presence p JOIN instances i ON i.id=p.instance "
                         "WHERE p.account=$1 AND p.instance<>$2 AND i.seen_at>$3",
                         Params().text(account).text(id_).num(nowMs() - kAliveMs));
      for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
    });
    return out;
  }

 private:
  // A failed call on a lost connection is tried once more on a new one; when the
  // database stays away the notice is lost, and the sockets get a `seq` notice
  // once it is back (see listenLoop).
  template <class F>
  void withRetry(const char* what, F&& f, pg::Conn& conn) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        if (!conn.ensure()) break;
        if (&conn == &notify_) notifyPid_ = PQbackendPID(conn.raw());
        f();
        return;
      } catch (const StorageError& e) {
        if (conn.healthy() || attempt == 1) {
          std::cerr << "fan-out " << what << " failed: " << e.what() << std::endl;
          return;
        }
      }
    }
    std::cerr << "fan-out " << what << " failed: the database is not reachable" << std::endl;
  }
  template <class F>
  void withRetry(const char* what, F&& f) {
    withRetry(what, std::forward<F>(f), send_);
  }

  void notifyLoop() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
      queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything is sent
      std::deque<std::string> batch;
      batch.swap(queue_);
      lock.unlock();
      send(batch);
      lock.lock();
    }
  }

  // Each statement is a transaction of its own. PostgreSQL delivers a payload only
  // once per transaction, so a run of small notices ends before one that repeats.
  void send(const std::deque<std::string>& notices) {
    for (size_t i = 0; i < notices.size();) {
      if (notices[i].size() > kInlineNotice) {
        const auto& notice = notices[i++];
        withRetry("notice", [&] {
          auto r = notify_.run("INSERT INTO bus_messages(payload, at) VALUES($1,$2) RETURNING id",
                               Params().text(notice).num(nowMs()));
          notify_.run("SELECT pg_notify($1, $2)", Params().literal(kChannel).text("r" + std::to_string(r.num(0, 0))));
        }, notify_);
        continue;
      }
      pg::BinaryArray payloads(pg::BinaryArray::Of::text);
      std::set<std::string_view> seen;
      std::vector<std::string> texts;
      for (; i < notices.size() && notices[i].size() <= kInlineNotice && seen.insert(notices[i]).second; ++i)
        texts.push_back("m" + notices[i]);
      for (const auto& t : texts) payloads.add(t);
      withRetry("notice", [&] {
        notify_.run("SELECT pg_notify($1, p) FROM unnest($2::text[]) WITH ORDINALITY AS n(p, i) ORDER BY i",
                    Params().literal(kChannel).array(payloads));
      }, notify_);
    }
  }

  void beat(pg::Conn& c) {
    int64_t now = nowMs();
    c.run("INSERT INTO instances(id, seen_at) VALUES($1,$2) ON CONFLICT(id) DO UPDATE SET seen_at=EXCLUDED.seen_at",
          Params().text(id_).num(now));
    // Instances killed without a word: forget their sockets and themselves.
    c.run("DELETE FROM presence WHERE instance IN (SELECT id FROM instances WHERE seen_at<$1)",
          Params().num(now - kForgetMs));
    c.run("DELETE FROM instances WHERE seen_at<$1", Params().num(now - kForgetMs));
    c.run("DELETE FROM bus_messages WHERE at<$1", Params().num(now - kBusMessageMs));
  }

  // The listening side runs on its own thread with its own connection, and hands
  // what it hears to the I/O thread.
  void listenLoop() {
    std::unique_ptr<pg::Conn> conn;
    bool everConnected = false;
    int64_t lastBeat = 0;
    while (!stopping_) {
      if (!conn || !conn->healthy()) {
        conn.reset();
        try {
          conn = std::make_unique<pg::Conn>(url_);
          conn->exec("LISTEN lirra_sync");
          beat(*conn);
          lastBeat = nowMs();
        } catch (const std::exception& e) {
          conn.reset();
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
          continue;
        }
        if (everConnected) post_(reconnected_);
        everConnected = true;
      }
      pollfd p{PQsocket(conn->raw()), POLLIN, 0};
      ::poll(&p, 1, 250);
      if (!PQconsumeInput(conn->raw())) {
        std::cerr << "fan-out: lost the database, connecting again" << std::endl;
        conn.reset();
        continue;
      }
      while (PGnotify* n = PQnotifies(conn->raw())) {
        if (n->be_pid != notifyPid_.load()) receive(*conn, n->extra);
        PQfreemem(n);
      }
      if (nowMs() - lastBeat >= kBeatMs) {
        try {
          beat(*conn);
          lastBeat = nowMs();
        } catch (const std::exception& e) {
          std::cerr << "fan-out heartbeat failed: " << e.what() << std::endl;
        }
      }
    }
  }

  void receive(pg::Conn& conn, const std::string& payload) {
    if (payload.empty()) return;
    std::string notice;
    if (payload[0] == 'm') {
      notice = payload.substr(1);
    } else if (payload[0] == 'r') {
      try {
        auto r = conn.run("SELECT payload FROM bus_messages WHERE id=$1", Params().literal(payload.substr(1)));
        if (r.rows() == 0) return;
        notice = r.text(0, 0);
      } catch (const std::exception& e) {
        std::cerr << "fan-out: cannot read a large notice: " << e.what() << std::endl;
        return;
      }
    } else {
      return;
    }
    post_([this, notice = std::move(notice)] { deliver_(notice); });
  }

  std::string url_, id_;
  pg::Conn send_;    // used on the I/O thread only
  pg::Conn notify_;  // used on the notifier thread only; what it sends this instance ignores
  std::atomic<int> notifyPid_{0};
  std::atomic<bool> stopping_{false};
  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::deque<std::string> queue_;
  std::thread thread_, notifier_;
  Post post_;
  std::function<void(const std::string&)> deliver_;
  std::function<void()> reconnected_;
};

}  // namespace

std::unique_ptr<Fanout> openPostgresFanout(const std::string& url) { return std::make_unique<PgFanout>(url); }

}  // namespace lirra::sync
