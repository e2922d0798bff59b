// GET /devices, DELETE /devices/{id}, DELETE /account.
#include "api/api.hpp"
#include "api/validate.hpp"

namespace lirra::sync {
namespace {

// Lists the authenticated account's devices with their keys. All three routes require auth, so
// ctx.account is set.
Response listDevices(Ctx& ctx) {
  auto list = json::array();
  for (const auto& d : ctx.tx.devices(ctx.account))
    list.push_back({{"id", d.id},
                    {"name", d.name},
                    {"platform", d.platform},
                    {"lastSeen", d.lastSeen},
                    {"signKey", d.signKey},
                    {"sealKey", d.sealKey}});
  return Response::json({{"devices", list}});
}

Response unlinkDevice(Ctx& ctx) {
  const auto& id = ctx.params[0];
  // An id unknown in this account, including one from another account, answers 404 instead of a
  // success.
  if (!ctx.tx.device(ctx.account, id)) throw ApiError{404, "no-device", "No such device in this account"};
  ctx.tx.removeDevice(ctx.account, id, ctx.now);
  // The tokens go in the same transaction, so once it commits the unlinked device cannot
  // authenticate again.
  ctx.tx.killDeviceTokens(ctx.account, id);
  // Socket closing waits in ctx.after until the commit. hub is captured by reference, while
  // account and id are copied, because ctx no longer exists when this runs.
  ctx.after.push_back([&hub = ctx.hub, account = ctx.account, id] {
    hub.closeDevice(account, id, R"({"unlinked":true})");
  });
  return Response::json({{"ok", true}});
}

Response deleteAccount(Ctx& ctx) {
  ctx.tx.deleteAccount(ctx.account, ctx.now);
  ctx.tx.killAccountTokens(ctx.account);
  // Every socket of the account is closed only after the deletion has committed.
  ctx.after.push_back([&hub = ctx.hub, account = ctx.account] { hub.closeAccount(account, R"({"gone":true})"); });
  return Response::json({{"ok", true}});
}

}  // namespace

void addDeviceRoutes(std::vector<Route>& r, const Limits&) {
  r.push_back({"GET", {"devices"}, true, {}, listDevices});
  r.push_back({"DELETE", {"devices", "*"}, true, {}, unlinkDevice});
  r.push_back({"DELETE", {"account"}, true, {}, deleteAccount});
}

}  // namespace lirra::sync
