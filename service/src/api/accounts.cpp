// POST /accounts, POST /session, POST /recover: a device proves itself with a
// signed line and gets a session token.
#include "api/api.hpp"
#include "api/validate.hpp"
#include "auth/crypto.hpp"
#include "auth/signed.hpp"

namespace lirra::sync {
namespace {

void requireSigned(const char* label, const std::string& account, const std::string& device, int64_t time,
                   const std::string& sig, const std::string& signKey, const Ctx& ctx) {
  switch (checkSigned(label, account, device, time, sig, signKey, ctx.now, ctx.limits.clockSkewMs)) {
    case SignedCheck::ok:
      return;
    case SignedCheck::badSignature:
      throw ApiError{401, "bad-signature", "The signature does not match this device's key"};
    case SignedCheck::staleTime:
      throw ApiError{401, "stale-time", "The request's time is too far from the service's clock"};
  }
}

// Each signed request is good once: a copy played back within the clock window is refused.
void requireFresh(Ctx& ctx, const std::string& sig) {
  if (!ctx.tx.rememberSignature(sig, ctx.now))
    throw ApiError{401, "replayed", "This signed request was already used"};
}

Device toDevice(const json& d, int64_t now) {
  Device dev;
  dev.id = d["id"];
  dev.name = d["name"];
  dev.platform = d["platform"];
  dev.signKey = d["signKey"];
  dev.sealKey = d["sealKey"];
  dev.lastSeen = now;
  dev.createdAt = now;
  return dev;
}

Response createAccount(Ctx& ctx) {
  const auto& b = ctx.body();
  auto accountId = tokenField(b, "accountId", 16, 64);
  auto device = deviceObject(b, "device");
  const auto& rec = field(b, "recovery");
  auto verifier = keyField(rec, "verifier");
  auto recoverySeal = keyField(rec, "sealKey");
  const auto& keys = field(b, "keys");
  if (!keys.is_array() || keys.size() > 16) badRequest("Field keys must be a list of key entries");
  auto time = integer(b, "time", 0, INT64_MAX / 2);
  auto sig = tokenField(b, "sig", 86, 86);
  std::string deviceId = device["id"];
  requireSigned(kCreateLabel, accountId, deviceId, time, sig, device["signKey"], ctx);

  // Version 1 goes to the creating device and to the recovery holder, both.
  std::vector<KeyEntry> entries;
  bool forDevice = false, forRecovery = false;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto e = keyEntry(keys[i], i);
    if (e["version"] != 1) badRequest("A new account's keys are version 1", "bad-keys");
    std::string holder = e["holder"];
    if (holder == deviceId)
      forDevice = true;
    else if (holder == "recovery")
      forRecovery = true;
    else
      badRequest("Key entry " + std::to_string(i) + " names an unknown holder", "bad-keys");
    entries.push_back({1, holder, e["sealed"]});
  }
  if (!forDevice || !forRecovery)
    badRequest("A new account needs key entries for the device and for recovery", "bad-keys");

  if (ctx.tx.account(accountId)) throw ApiError{409, "account-exists", "That account already exists"};
  // An id is never given out twice, so a deleted account cannot be brought back by replay.
  if (ctx.tx.accountWasDeleted(accountId)) throw ApiError{409, "account-exists", "That account id was used before"};
  requireFresh(ctx, sig);

  ctx.tx.insertAccount(Account{accountId, verifier, recoverySeal, 0, 0, ctx.now});
  ctx.tx.insertDevice(accountId, toDevice(device, ctx.now));
  for (const auto& e : entries) ctx.tx.putKey(accountId, e);
  auto session = issueToken(ctx.tx, accountId, deviceId, ctx.now, ctx.limits);
  session["accountId"] = accountId;
  return Response::json(session, 201);
}

Response openSession(Ctx& ctx) {
  const auto& b = ctx.body();
  auto accountId = tokenField(b, "accountId", 1, 64);
  auto deviceId = tokenField(b, "deviceId", 1, 64);
  auto time = integer(b, "time", 0, INT64_MAX / 2);
  auto sig = tokenField(b, "sig", 86, 86);
  if (!ctx.tx.account(accountId)) throw ApiError{404, "no-account", "That sync account does not exist"};
  auto dev = ctx.tx.device(accountId, deviceId);
  if (!dev) {
    // This is how a device that was unlinked learns to switch sync off.
    if (ctx.tx.deviceWasUnlinked(accountId, deviceId))
      throw ApiError{403, "unlinked", "This device was unlinked from the account"};
    throw ApiError{401, "no-device", "That device is not part of the account"};
  }
  requireSigned(kSessionLabel, accountId, deviceId, time, sig, dev->signKey, ctx);
  // No replay refusal here: two token refreshes of one device in the same millisecond
  // sign the same line (Ed25519 is deterministic), and both must get a session.
  ctx.countRequest(accountId);
  ctx.tx.touchDevice(accountId, deviceId, ctx.now);
  return Response::json(issueToken(ctx.tx, accountId, deviceId, ctx.now, ctx.limits));
}

Response recover(Ctx& ctx) {
  const auto& b = ctx.body();
  auto accountId = tokenField(b, "accountId", 1, 64);
  auto device = deviceObject(b, "device");
  auto time = integer(b, "time", 0, INT64_MAX / 2);
  auto proof = keyField(b, "proof");
  auto sig = tokenField(b, "sig", 86, 86);
  auto account = ctx.tx.account(accountId);
  if (!account) throw ApiError{404, "no-account", "That sync account does not exist"};
  std::string deviceId = device["id"];
  requireSigned(kRecoverLabel, accountId, deviceId, time, sig, device["signKey"], ctx);
  // A recovery code is guessed one try at a time: each wrong one doubles the pause
  // before the account takes another, from any address.
  const std::string pauseKey = "recover|" + accountId;
  if (int64_t wait = ctx.throttle->pausedMs(pauseKey, ctx.now))
    throw ApiError{429, "slow-down", "Too many wrong recovery codes. Try again in a little while.",
                   {{"Retry-After", std::to_string((wait + 999) / 1000)}}};
  auto proofBytes = base64urlDecode(proof);
  auto verifier = base64urlDecode(account->verifier);
  if (!proofBytes || !verifier || !equalConstantTime(sha256(*proofBytes), *verifier)) {
    ctx.throttle->fail(pauseKey, ctx.limits.recoveryBackoffMs, ctx.now);
    throw ApiError{403, "bad-proof", "That recovery code does not match this account"};
  }
  ctx.throttle->succeed(pauseKey);
  if (ctx.tx.device(accountId, deviceId) || ctx.tx.deviceWasUnlinked(accountId, deviceId))
    throw ApiError{409, "device-exists", "That device id is already known to the account"};
  requireFresh(ctx, sig);
  ctx.countRequest(accountId);
  ctx.tx.insertDevice(accountId, toDevice(device, ctx.now));
  auto out = issueToken(ctx.tx, accountId, deviceId, ctx.now, ctx.limits);
  auto keys = json::array();
  for (const auto& e : ctx.tx.keysFor(accountId, "recovery"))
    keys.push_back({{"version", e.version}, {"holder", e.holder}, {"sealed", e.sealed}});
  out["keys"] = keys;
  out["accountId"] = accountId;
  return Response::json(out);
}

}  // namespace

void addAccountRoutes(std::vector<Route>& r, const Limits&) {
  r.push_back({"POST", {"accounts"}, false, {}, createAccount, AddressBucket::accounts});
  r.push_back({"POST", {"session"}, false, {}, openSession, AddressBucket::failedSessions});
  r.push_back({"POST", {"recover"}, false, {}, recover, AddressBucket::recoveries});
}

}  // namespace lirra::sync
