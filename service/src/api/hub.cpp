#include "api/hub.hpp"

#include <algorithm>

namespace lirra::sync {

void Hub::addLive(const std::string& account, const std::string& device, std::shared_ptr<LiveConn> conn) {
  auto* key = conn.get();
  live_[key] = Live{account, device, std::move(conn)};
  byAccount_[account].insert(key);
}

void Hub::addWaiter(const std::string& session, std::shared_ptr<LiveConn> conn) {
  auto* key = conn.get();
  waiters_[key] = Waiter{session, std::move(conn)};
  bySession_[session].insert(key);
}

void Hub::remove(LiveConn* conn) {
  if (auto it = live_.find(conn); it != live_.end()) {
    auto acc = byAccount_.find(it->second.account);
    if (acc != byAccount_.end()) {
      acc->second.erase(conn);
      if (acc->second.empty()) byAccount_.erase(acc);
    }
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

void Hub::toAccount(const std::string& account, const std::string& text) {
  for (auto& c : socketsOf(account, nullptr)) c->send(text);
}

size_t Hub::toDevice(const std::string& account, const std::string& device, const std::string& text) {
  auto list = socketsOf(account, &device);
  for (auto& c : list) c->send(text);
  return list.size();
}

void Hub::closeDevice(const std::string& account, const std::string& device, const std::string& text) {
  for (auto& c : socketsOf(account, &device)) {
    remove(c.get());
    c->sendAndClose(text);
  }
}

void Hub::closeAccount(const std::string& account, const std::string& text) {
  for (auto& c : socketsOf(account, nullptr)) {
    remove(c.get());
    c->sendAndClose(text);
  }
}

void Hub::closeWaiters(const std::string& session, const std::string& text) {
  auto s = bySession_.find(session);
  if (s == bySession_.end()) return;
  std::vector<std::shared_ptr<LiveConn>> list;
  for (auto* c : s->second) list.push_back(waiters_.at(c).conn);
  for (auto& c : list) {
    remove(c.get());
    c->sendAndClose(text);
  }
}

size_t Hub::count(const std::string& account, const std::string* device) const {
  auto acc = byAccount_.find(account);
  if (acc == byAccount_.end()) return 0;
  if (!device) return acc->second.size();
  size_t n = 0;
  for (auto* c : acc->second) n += live_.at(c).device == *device;
  return n;
}

std::vector<std::string> Hub::online(const std::string& account) const {
  std::set<std::string> ids;
  auto acc = byAccount_.find(account);
  if (acc != byAccount_.end())
    for (auto* c : acc->second) ids.insert(live_.at(c).device);
  return {ids.begin(), ids.end()};
}

}  // namespace lirra::sync
