/*
 * Keeps this instance's WebSockets: live sockets indexed by account and device, and link waiters
 * indexed by session. live_ and waiters_ own each connection's shared_ptr under its raw pointer,
 * while byAccount_ and bySession_ index those same pointers; remove keeps all four in step. Each
 * public send or close acts on local sockets first, then, when fanout_ is set, publishes a notice
 * so other instances repeat it through deliver. deliver acts only locally and never publishes, so
 * a notice is never passed on again. fanout_ is also told of live sockets opening and closing,
 * which it reports back through onlineElsewhere.
 */
#include "api/hub.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace lirra::sync {

// The raw pointer keys both maps, and live_ holds the owning shared_ptr, so the connection stays
// alive at least until remove or dropAll.
void Hub::addLive(const std::string& account, const std::string& device, std::shared_ptr<LiveConn> conn) {
  auto* key = conn.get();
  live_[key] = Live{account, device, std::move(conn)};
  byAccount_[account].insert(key);
  if (fanout_) fanout_->socketOpened(account, device);
}

void Hub::addWaiter(const std::string& session, std::shared_ptr<LiveConn> conn) {
  auto* key = conn.get();
  waiters_[key] = Waiter{session, std::move(conn)};
  bySession_[session].insert(key);
}

void Hub::dropAll() {
  // Moved out first: a socket's last owner going away may call remove().
  auto live = std::move(live_);
  auto waiters = std::move(waiters_);
  // A moved-from map is valid but unspecified, so both are cleared explicitly; the moved copies
  // are destroyed only at the end, after every index is already empty.
  live_.clear();
  waiters_.clear();
  byAccount_.clear();
  bySession_.clear();
}

// Handles both kinds of socket, and a pointer known to neither map is ignored, so a second call is
// harmless. Empty index sets are erased, so byAccount_ and bySession_ only list keys that still
// have sockets, which count and resync rely on.
void Hub::remove(LiveConn* conn) {
  if (auto it = live_.find(conn); it != live_.end()) {
    auto acc = byAccount_.find(it->second.account);
    if (acc != byAccount_.end()) {
      acc->second.erase(conn);
      if (acc->second.empty()) byAccount_.erase(acc);
    }
    if (fanout_) fanout_->socketClosed(it->second.account, it->second.device);
    live_.erase(it);
  }
  if (auto it = waiters_.find(conn); it != waiters_.end()) {
    auto s = bySession_.find(it->second.session);
    if (s != bySession_.end()) {
      s->second.erase(conn);
      if (s->second.empty()) bySession_.erase(s);
    }
    waiters_.erase(it);
  }
}

// A null device selects every live socket of the account. The copies of the shared_ptrs let
// callers remove sockets while working through the result.
std::vector<std::shared_ptr<LiveConn>> Hub::socketsOf(const std::string& account, const std::string* device) const {
  std::vector<std::shared_ptr<LiveConn>> out;
  auto acc = byAccount_.find(account);
  if (acc == byAccount_.end()) return out;
  for (auto* c : acc->second) {
    const auto& l = live_.at(c);
    if (!device || l.device == *device) out.push_back(l.conn);
  }
  return out;
}

// Notices for the other instances: {"o": what, "k": account or session, "d": device, "t": text}.
void Hub::publish(const char* op, const std::string& key, const std::string& device, const std::string& text) {
  if (fanout_) fanout_->publish(nlohmann::json{{"o", op}, {"k", key}, {"d", device}, {"t", text}}.dump());
}

size_t Hub::sendLocal(const std::string& account, const std::string* device, const std::string& text) {
  auto list = socketsOf(account, device);
  for (auto& c : list) c->send(text);
  return list.size();
}

// socketsOf returned a copy, so removing from byAccount_ inside the loop is fine, and that copy
// keeps the connection alive for sendAndClose after live_ has dropped its entry.
void Hub::closeLocal(const std::string& account, const std::string* device, const std::string& text) {
  for (auto& c : socketsOf(account, device)) {
    remove(c.get());
    c->sendAndClose(text);
  }
}

void Hub::closeWaitersLocal(const std::string& session, const std::string& text) {
  auto s = bySession_.find(session);
  if (s == bySession_.end()) return;
  std::vector<std::shared_ptr<LiveConn>> list;
  // The pointers are collected first because remove erases from s->second, which would invalidate
  // iteration over it.
  for (auto* c : s->second) list.push_back(waiters_.at(c).conn);
  for (auto& c : list) {
    remove(c.get());
    c->sendAndClose(text);
  }
}

void Hub::toAccount(const std::string& account, const std::string& text) {
  sendLocal(account, nullptr, text);
  publish("account", account, "", text);
}

// Answers how many sockets heard it. Any local socket counts by itself. With none here, the answer
// is how often the device appears in onlineElsewhere. Without fanout_, it is only the local count.
size_t Hub::toDevice(const std::string& account, const std::string& device, const std::string& text) {
  size_t here = sendLocal(account, &device, text);
  if (!fanout_) return here;
  publish("device", account, device, text);
  if (here) return here;
  auto there = fanout_->onlineElsewhere(account);
  return std::count(there.begin(), there.end(), device);
}

void Hub::closeDevice(const std::string& account, const std::string& device, const std::string& text) {
  closeLocal(account, &device, text);
  publish("closeDevice", account, device, text);
}

void Hub::closeAccount(const std::string& account, const std::string& text) {
  closeLocal(account, nullptr, text);
  publish("closeAccount", account, "", text);
}

void Hub::closeWaiters(const std::string& session, const std::string& text) {
  closeWaitersLocal(session, text);
  publish("closeWaiters", session, "", text);
}

void Hub::deliver(const std::string& notice) {
  // A parse failure yields a discarded value, not an object, so malformed notices are dropped
  // silently, as are unknown ops.
  auto n = nlohmann::json::parse(notice, nullptr, false);
  if (!n.is_object()) return;
  const auto op = n.value("o", ""), key = n.value("k", ""), device = n.value("d", ""), text = n.value("t", "");
  if (op == "account")
    sendLocal(key, nullptr, text);
  else if (op == "device")
    sendLocal(key, &device, text);
  else if (op == "closeDevice")
    closeLocal(key, &device, text);
  else if (op == "closeAccount")
    closeLocal(key, nullptr, text);
  else if (op == "closeWaiters")
    closeWaitersLocal(key, text);
}

// Counts sockets per account and device; for example, two sockets of device d in account a become
// ((a, d), 2). It rewrites the shared presence with these counts and returns each account that has
// a local socket.
std::vector<std::string> Hub::resync() {
  std::map<std::pair<std::string, std::string>, size_t> sockets;
  for (const auto& [_, l] : live_) ++sockets[{l.account, l.device}];
  if (fanout_) fanout_->rewritePresence({sockets.begin(), sockets.end()});
  std::vector<std::string> accounts;
  for (const auto& [account, _] : byAccount_) accounts.push_back(account);
  return accounts;
}

size_t Hub::count(const std::string& account, const std::string* device) const {
  auto acc = byAccount_.find(account);
  if (acc == byAccount_.end()) return 0;
  if (!device) return acc->second.size();
  size_t n = 0;
  for (auto* c : acc->second) n += live_.at(c).device == *device;
  return n;
}

// Merges local devices with those online elsewhere; the set removes duplicates and sorts the ids.
std::vector<std::string> Hub::online(const std::string& account) const {
  std::set<std::string> ids;
  auto acc = byAccount_.find(account);
  if (acc != byAccount_.end())
    for (auto* c : acc->second) ids.insert(live_.at(c).device);
  if (fanout_)
    for (auto& d : fanout_->onlineElsewhere(account)) ids.insert(std::move(d));
  return {ids.begin(), ids.end()};
}

}  // namespace lirra::sync
