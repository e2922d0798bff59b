// The live WebSocket channel and the link waiters: who may open one, what a live
// socket may say (who is online, relays between an account's devices), and the
// notices that keep them in step.
#include <algorithm>
#include <iostream>

#include "api/addresses.hpp"
#include "api/answers.hpp"
#include "api/api.hpp"

namespace lirra::sync {

SocketOpen Api::openSocket(const Request& req) {
  SocketOpen out;
  try {
    auto segs = splitPath(req.path);
    for (auto& s : segs) s = pathSegment(s);
    int64_t now = clock_();
    auto tx = storage_.begin(false);
    if (segs.size() == 2 && segs[0] == "v1" && segs[1] == "live") {
      auto it = req.query.find("token");
      std::string token = it == req.query.end() ? "" : it->second;
      auto row = token.empty() ? std::nullopt : tx->token(hashToken(token));
      // A browser cannot read the status of a refused upgrade, so a device that was
      // unlinked, or whose account was deleted, is let in to be told so.
      if (row && row->dead == "unlinked") {
        out.kind = SocketOpen::greetAndClose;
        out.greeting = R"({"unlinked":true})";
        return out;
      }
      if (row && row->dead == "gone") {
        out.kind = SocketOpen::greetAndClose;
        out.greeting = R"({"gone":true})";
        return out;
      }
      if (!row || row->expires <= now) {
        out.refusal = Response::error(401, "no-session", "No valid session. Sign in again.");
        return out;
      }
      // Every socket costs memory and a copy of each notice: a device needs one or
      // two (a reconnect may overlap the old one), an account one per device.
      auto opening = [this](const std::string& key) {
        auto it = opening_.find(key);
        return it == opening_.end() ? size_t{0} : it->second;
      };
      if (hub_.count(row->account, &row->device) + opening(row->account + "|" + row->device) >=
              static_cast<size_t>(limits_.socketsPerDevice) ||
          hub_.count(row->account) + opening(row->account) >= static_cast<size_t>(limits_.socketsPerAccount)) {
        out.refusal = tooMany(5000, "Too many live connections for this device or account.");
        return out;
      }
      out.kind = SocketOpen::accept;
      out.isLive = true;
      out.account = row->account;
      out.device = row->device;
      out.expires = row->expires;
      countOpening(out, +1);
      return out;
    }
    if (segs.size() == 4 && segs[0] == "v1" && segs[1] == "link" && segs[3] == "wait") {
      if (auto refusal = refuseFromAddress(AddressBucket::linkWaits, req)) {
        out.refusal = *refusal;
        return out;
      }
      auto link = tx->link(segs[2]);
      if (!link) {
        out.refusal = Response::error(404, "no-link", "No such link code");
        return out;
      }
      if (link->state == "approved") {
        out.kind = SocketOpen::greetAndClose;
        out.greeting = nlohmann::json{{"state", "approved"},
                                      {"accountId", link->account},
                                      {"keys", nlohmann::json::parse(link->keysJson)}}
                           .dump();
        return out;
      }
      if (link->expires <= now) {
        out.refusal = Response::error(410, "expired", "That code expired. Show a new one.");
        return out;
      }
      out.kind = SocketOpen::accept;
      out.session = link->session;
      out.expires = link->expires;
      return out;
    }
    out.refusal = Response::error(404, "not-found", "No such address");
  } catch (const ApiError& e) {
    out.kind = SocketOpen::refuse;
    out.refusal = Response::error(e.status, e.code, e.message);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << std::endl;
    out.kind = SocketOpen::refuse;
    out.refusal = Response::error(500, "internal", "The service failed. Try again.");
  }
  return out;
}

void Api::countOpening(const SocketOpen& open, int delta) {
  for (const auto& key : {open.account, open.account + "|" + open.device}) {
    auto& n = opening_[key];
    n += delta;
    if (n == 0) opening_.erase(key);
  }
}

void Api::onSocketAbandoned(const SocketOpen& open) {
  if (open.isLive) countOpening(open, -1);
}

void Api::onSocketOpened(const SocketOpen& open, std::shared_ptr<LiveConn> conn) {
  if (open.isLive) {
    countOpening(open, -1);
    sockets_[conn.get()] = SocketInfo{open.account, open.device};
    hub_.addLive(open.account, open.device, std::move(conn));
  } else {
    waiterExpiry_[open.session] = open.expires;
    hub_.addWaiter(open.session, std::move(conn));
  }
}

void Api::onSocketClosed(LiveConn* conn) {
  sockets_.erase(conn);
  hub_.remove(conn);
}

void Api::onSocketMessage(LiveConn* conn, const std::string& text) {
  auto it = sockets_.find(conn);
  if (it == sockets_.end()) return;  // link waiters only listen
  if (!hub_.isLive(conn)) return;    // unlinked or gone: it is being closed, it speaks no more
  const auto info = it->second;
  nlohmann::json msg;
  try {
    msg = nlohmann::json::parse(text);
  } catch (...) {
    return;  // not JSON: nothing we can answer
  }
  if (!msg.is_object()) return;
  // A fair share per device, counted over `who` and relays together and over every
  // copy a relay makes, whichever instance its sockets are on: more than this in one
  // second is refused, not queued.
  auto allowed = [&](int64_t cost) {
    try {
      return throttle_->takePerSecond("relay|" + info.account + "|" + info.device, cost, limits_.relayPerSecond,
                                      clock_());
    } catch (const std::exception& e) {
      std::cerr << "limits: " << e.what() << std::endl;  // uncounted means refused, never unlimited
      return false;
    }
  };
  if (msg.contains("who")) {
    if (!allowed(1)) return;  // the next `who` will answer
    conn->send(nlohmann::json{{"online", hub_.online(info.account)}}.dump());
    return;
  }
  if (msg.contains("relay")) {
    const auto& r = msg["relay"];
    nlohmann::json to = r.is_object() && r.contains("to") && r["to"].is_string() ? r["to"] : nlohmann::json();
    auto fail = [&](const char* reason) {
      nlohmann::json err{{"reason", reason}};
      if (!to.is_null()) err["to"] = to;
      conn->send(nlohmann::json{{"relayError", err}}.dump());
    };
    if (to.is_null() || !r.contains("data") || !r["data"].is_string()) return fail("format");
    const auto& data = r["data"].get_ref<const std::string&>();
    if (data.size() > 65536) return fail("too-large");
    auto target = to.get<std::string>();
    auto copies = static_cast<int64_t>(hub_.count(info.account, &target));
    if (copies == 0) {
      // Not here: maybe on another instance on the same database (one copy counted).
      auto online = hub_.online(info.account);
      if (std::find(online.begin(), online.end(), target) == online.end()) return fail("offline");
      copies = 1;
    }
    if (!allowed(copies)) return fail("rate");
    // Only within the sender's own account, and `from` is always ours to set.
    auto out = nlohmann::json{{"relay", {{"from", info.device}, {"data", data}}}}.dump();
    hub_.toDevice(info.account, target, out);
    return;
  }
}

void Api::resyncSockets() {
  try {
    auto accounts = hub_.resync();
    auto tx = storage_.begin(false);
    for (const auto& a : accounts)
      if (auto acc = tx->account(a)) hub_.toAccountHere(a, nlohmann::json{{"seq", acc->lastSeq}}.dump());
  } catch (const std::exception& e) {
    std::cerr << "resync failed: " << e.what() << std::endl;
  }
}

}  // namespace lirra::sync
