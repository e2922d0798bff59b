// GET /keys, POST /keys: vault key entries sealed to each holder.
#include <set>

#include "api/api.hpp"
#include "api/validate.hpp"

namespace lirra::sync {
namespace {

json entryJson(const KeyEntry& e) { return {{"version", e.version}, {"holder", e.holder}, {"sealed", e.sealed}}; }

Response getKeys(Ctx& ctx) {
  auto account = ctx.tx.account(ctx.account);
  if (!account) throw ApiError{404, "no-account", "That sync account does not exist"};
  auto holders = json::array();
  for (const auto& d : ctx.tx.devices(ctx.account)) holders.push_back({{"holder", d.id}, {"sealKey", d.sealKey}});
  holders.push_back({{"holder", "recovery"}, {"sealKey", account->recoverySeal}});
  auto keys = json::array();
  for (const auto& e : ctx.tx.keysFor(ctx.account, ctx.device)) keys.push_back(entryJson(e));
  return Response::json({{"current", ctx.tx.currentKeyVersion(ctx.account)}, {"holders", holders}, {"keys", keys}});
}

Response putKeys(Ctx& ctx) {
  const auto& b = ctx.body();
  auto version = integer(b, "version", 1, 1000000);
  const auto& list = field(b, "entries");
  if (!list.is_array() || list.empty() || list.size() > 200) badRequest("Field entries must be a list of key entries");
  std::vector<KeyEntry> entries;
  std::set<std::string> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    auto e = keyEntry(list[i], i);
    if (e["version"] != version) badRequest("Key entry " + std::to_string(i) + " has another version", "bad-keys");
    std::string holder = e["holder"];
    if (!seen.insert(holder).second) badRequest("Two key entries for " + holder, "bad-keys");
    entries.push_back({version, holder, e["sealed"]});
  }
  auto current = ctx.tx.currentKeyVersion(ctx.account);
  if (version == current + 1) {
    // A new version must reach every holder, or some device could not read what follows.
    std::set<std::string> holders{"recovery"};
    for (const auto& d : ctx.tx.devices(ctx.account)) holders.insert(d.id);
    for (const auto& h : holders)
      if (!seen.count(h)) badRequest("A new key version needs an entry for every holder; " + h + " has none", "bad-keys");
    // An entry for a device unlinked since the caller read the holders is dropped,
    // not refused: the rotation that follows an unlink must not fail on that race.
    std::erase_if(entries, [&](const KeyEntry& e) { return !holders.count(e.holder); });
  } else if (version >= 1 && version <= current) {
    // An existing version may only be added for the caller itself (as recovery does).
    if (seen.size() != 1 || *seen.begin() != ctx.device)
      throw ApiError{403, "not-yours", "Only entries for your own device can be added to an existing version"};
  } else {
    throw ApiError{409, "bad-version", "The next key version is " + std::to_string(current + 1)};
  }
  for (const auto& e : entries) ctx.tx.putKey(ctx.account, e);
  return Response::json({{"current", std::max(current, version)}});
}

}  // namespace

void addKeyRoutes(std::vector<Route>& r, const Limits&) {
  r.push_back({"GET", {"keys"}, true, {}, getKeys});
  r.push_back({"POST", {"keys"}, true, {}, putKeys});
}

}  // namespace lirra::sync
