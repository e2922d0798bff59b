#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fanout/fanout.hpp"

namespace lirra::sync {

// One open WebSocket as the handlers see it. The server layer implements it;
// everything runs on the one I/O thread, so no locking is needed here.
class LiveConn {
 public:
  virtual ~LiveConn() = default;
  virtual void send(const std::string& text) = 0;
  virtual void sendAndClose(const std::string& text) = 0;
};

// Who is connected: live sockets by account and device, link waiters by session.
// With a fan-out (several instances on one database) every notice also goes to the
// other instances, and what they send arrives through `deliver`.
class Hub {
 public:
  void setFanout(Fanout* fanout) { fanout_ = fanout; }
  void deliver(const std::string& notice);  // from another instance: our sockets only
  // After the link to the other instances was lost: presence is written again and
  // every live socket may have missed notices. Answers the accounts with sockets here.
  std::vector<std::string> resync();
  void toAccountHere(const std::string& account, const std::string& text) { sendLocal(account, nullptr, text); }

  void addLive(const std::string& account, const std::string& device, std::shared_ptr<LiveConn> conn);
  void addWaiter(const std::string& session, std::shared_ptr<LiveConn> conn);
  void remove(LiveConn* conn);  // when a socket closes, whatever it was
  // At shutdown: lets go of every socket while the I/O context they belong to
  // still exists (a socket that outlives it corrupts the heap on its way out).
  void dropAll();

  void toAccount(const std::string& account, const std::string& text);
  // Sends to every socket of the device; answers how many there were.
  size_t toDevice(const std::string& account, const std::string& device, const std::string& text);
  void closeDevice(const std::string& account, const std::string& device, const std::string& text);
  void closeAccount(const std::string& account, const std::string& text);
  void closeWaiters(const std::string& session, const std::string& text);
  std::vector<std::string> online(const std::string& account) const;  // device ids, sorted
  // Live sockets of the account, or of one of its devices.
  size_t count(const std::string& account, const std::string* device = nullptr) const;
  size_t liveCount() const { return live_.size(); }
  bool isLive(LiveConn* conn) const { return live_.count(conn) != 0; }

 private:
  struct Live {
    std::string account, device;
    std::shared_ptr<LiveConn> conn;
  };
  struct Waiter {
    std::string session;
    std::shared_ptr<LiveConn> conn;
  };
  std::vector<std::shared_ptr<LiveConn>> socketsOf(const std::string& account, const std::string* device) const;
  void publish(const char* op, const std::string& key, const std::string& device, const std::string& text);
  size_t sendLocal(const std::string& account, const std::string* device, const std::string& text);
  void closeLocal(const std::string& account, const std::string* device, const std::string& text);
  void closeWaitersLocal(const std::string& session, const std::string& text);

  Fanout* fanout_ = nullptr;

  std::map<LiveConn*, Live> live_;
  std::map<std::string, std::set<LiveConn*>> byAccount_;
  std::map<LiveConn*, Waiter> waiters_;
  std::map<std::string, std::set<LiveConn*>> bySession_;
};

}  // namespace lirra::sync
