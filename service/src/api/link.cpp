// Linking a new device: POST /link, GET /link/{session}, POST /link/{session}/approve,
// GET /link/{session}/wait (also as a WebSocket, see Api::openSocket).
#include "api/api.hpp"
#include "api/validate.hpp"

namespace lirra::sync {
namespace {

// Every handler here starts with this lookup of the session in the first path parameter, so an
// unknown session is a 404 before any state or expiry check.
LinkRow findLink(Ctx& ctx) {
  auto link = ctx.tx.link(ctx.params[0]);
  if (!link) throw ApiError{404, "no-link", "No such link code"};
  return *link;
}

// Only a waiting link can expire, and it counts as expired from the exact millisecond of its
// expiry. An approved link stays readable after that time, so a slow waiter can still collect its
// keys.
void requireUnexpired(const LinkRow& link, const Ctx& ctx) {
  if (link.state == "waiting" && link.expires <= ctx.now)
    throw ApiError{410, "expired", "That code expired. Show a new one."};
}

// The caller picks the session itself, 16 to 64 token characters. A session already in use is
// refused, not overwritten. The row starts waiting, with no account or keys, until approveLink
// fills them.
Response openLink(Ctx& ctx) {
  const auto& b = ctx.body();
  auto session = tokenField(b, "session", 16, 64);
  auto device = deviceObject(b, "device");
  if (ctx.tx.link(session)) throw ApiError{409, "link-exists", "That link session already exists"};
  LinkRow row{session, device.dump(), "waiting", ctx.now + ctx.limits.linkMs, "", ""};
  ctx.tx.insertLink(row);
  return Response::json({{"session", session}, {"expires", row.expires}}, 201);
}

Response linkInfo(Ctx& ctx) {
  auto link = findLink(ctx);
  // Once approved, a session belongs to that account alone.
  if (link.state == "approved" && link.account != ctx.account) throw ApiError{404, "no-link", "No such link code"};
  requireUnexpired(link, ctx);
  return Response::json(
      {{"device", json::parse(link.deviceJson)}, {"state", link.state}, {"expires", link.expires}});
}

// Every key entry is checked before anything is written. For example, with current key version 3,
// an entry for version 4 is refused. So is an entry whose holder is not the id in the stored
// device object.
Response approveLink(Ctx& ctx) {
  auto link = findLink(ctx);
  if (link.state != "waiting") throw ApiError{409, "already-approved", "That device was already approved"};
  requireUnexpired(link, ctx);
  auto device = json::parse(link.deviceJson);
  std::string deviceId = device["id"];
  const auto& keys = field(ctx.body(), "keys");
  if (!keys.is_array() || keys.empty() || keys.size() > 1000) badRequest("Field keys must be a list of key entries");
  auto current = ctx.tx.currentKeyVersion(ctx.account);
  auto exact = json::array();
  std::vector<KeyEntry> entries;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto e = keyEntry(keys[i], i);
    if (e["holder"] != deviceId) badRequest("Key entry " + std::to_string(i) + " is for another device", "bad-keys");
    if (e["version"].get<int64_t>() > current)
      badRequest("Key entry " + std::to_string(i) + " names a version the account does not have", "bad-keys");
    entries.push_back({e["version"], deviceId, e["sealed"]});
    exact.push_back(e);
  }
  // An id the account once unlinked is refused as well as a present one, so a removed device id
  // cannot be linked again.
  if (ctx.tx.device(ctx.account, deviceId) || ctx.tx.deviceWasUnlinked(ctx.account, deviceId))
    throw ApiError{409, "device-exists", "That device id is already known to the account"};
  Device dev;
  dev.id = deviceId;
  dev.name = device["name"];
  dev.platform = device["platform"];
  dev.signKey = device["signKey"];
  dev.sealKey = device["sealKey"];
  dev.lastSeen = ctx.now;
  dev.createdAt = ctx.now;
  ctx.tx.insertDevice(ctx.account, dev);
  for (const auto& e : entries) ctx.tx.putKey(ctx.account, e);
  // The entries are stored exactly as sent, so that waitLink can hand a polling device the same
  // keys the socket waiters get.
  ctx.tx.approveLink(link.session, ctx.account, exact.dump());
  auto notice = json{{"state", "approved"}, {"accountId", ctx.account}, {"keys", exact}}.dump();
  // Waiters are closed from ctx.after rather than here. Session and notice are copied into the
  // step; only the hub is held by reference.
  ctx.after.push_back([&hub = ctx.hub, session = link.session, notice] { hub.closeWaiters(session, notice); });
  return Response::json({{"ok", true}, {"device", device}});
}

// Anyone holding the session may ask. An approved link answers its account and keys without the
// expiry check.
Response waitLink(Ctx& ctx) {
  auto link = findLink(ctx);
  if (link.state == "approved")
    return Response::json({{"state", "approved"}, {"accountId", link.account}, {"keys", json::parse(link.keysJson)}});
  requireUnexpired(link, ctx);
  return Response::json({{"state", link.state}, {"expires", link.expires}});
}

}  // namespace

// The two routes a new device uses before it has an account are marked false and get their own
// address buckets.
void addLinkRoutes(std::vector<Route>& r, const Limits&) {
  r.push_back({"POST", {"link"}, false, {}, openLink, AddressBucket::links});
  r.push_back({"GET", {"link", "*"}, true, {}, linkInfo});
  r.push_back({"POST", {"link", "*", "approve"}, true, {}, approveLink});
  r.push_back({"GET", {"link", "*", "wait"}, false, {}, waitLink, AddressBucket::linkWaits});
}

}  // namespace lirra::sync
