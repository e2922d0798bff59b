// Share-link packs: POST/GET /packs, PUT /packs/{id}/body, PUT /packs/{id}/f/{file},
// DELETE /packs/{id}; public GET /p/{id} and /p/{id}/f/{file}.
#include "api/api.hpp"
#include "api/validate.hpp"
#include "auth/crypto.hpp"

namespace lirra::sync {
namespace {

// A pack holds 1 to 200 items, a body of at most 1 MiB (1048576 bytes) and at most 50 files.
constexpr int64_t kPackItems = 200;
constexpr uint64_t kPackBodyBytes = 1048576;
constexpr int64_t kPackFiles = 50;

// Missing, expired, revoked and other accounts' packs all get this one answer, so a caller cannot
// tell them apart.
[[noreturn]] void noPack() { throw ApiError{404, "no-pack", "This link isn’t available. It may have expired or been revoked."}; }

// A pack of the caller's account that is still live; anything else looks absent.
PackRow ownPack(Ctx& ctx) {
  auto p = ctx.tx.pack(ctx.params[0]);
  if (!p || p->account != ctx.account || p->expiresAt <= ctx.now) noPack();
  return *p;
}

Response createPack(Ctx& ctx) {
  const auto& b = ctx.body();
  auto days = integer(b, "days", 1, 30);
  // The range check accepts 1 to 30; only the three offered lengths pass this second check.
  if (days != 1 && days != 7 && days != 30) badRequest("Field days must be 1, 7 or 30");
  auto items = integer(b, "items", 1, kPackItems);
  bool media = optionalBool(b, "media");
  int64_t day = ctx.now / 86400000;
  // The count is bumped before the comparison, so with packsDaily 10 the eleventh pack of a day is
  // refused. Days are counted from now / 86400000.
  if (ctx.tx.bumpPacksMade(ctx.account, day) > ctx.limits.packsDaily) {
    // Seconds until the next day boundary, rounded up: 500 ms before midnight gives (500 + 999) /
    // 1000 = 1.
    int64_t retry = ((day + 1) * 86400000 - ctx.now + 999) / 1000;
    throw ApiError{429, "pack-limit",
                   "This account made " + std::to_string(ctx.limits.packsDaily) + " links today. Try again tomorrow.",
                   {{"Retry-After", std::to_string(retry)}}};
  }
  PackRow p;
  p.id = randomToken(12);
  p.account = ctx.account;
  p.items = items;
  p.media = media;
  p.createdAt = ctx.now;
  // The length of a day comes from limits.packDayMs, not the constant used for the daily count.
  p.expiresAt = ctx.now + days * ctx.limits.packDayMs;
  ctx.tx.insertPack(p);
  return Response::json({{"id", p.id}, {"expiresAt", p.expiresAt}}, 201);
}

Response putBody(Ctx& ctx) {
  auto p = ownPack(ctx);
  // The answer reports ready, and public reads serve only ready packs.
  if (ctx.req.body.empty()) badRequest("A pack body cannot be empty");
  ctx.tx.setPackBody(p.id, ctx.req.body);
  return Response::json({{"ok", true}, {"id", p.id}, {"ready", true}});
}

Response putFile(Ctx& ctx) {
  auto p = ownPack(ctx);
  const auto& file = ctx.params[1];
  if (!isToken(file, 4, 64)) badRequest("A pack file id is 4 to 64 base64url characters", "bad-id");
  // Replacing an existing file id is allowed even at 50 files; only a new id past the limit is
  // refused.
  if (!ctx.tx.hasPackFile(p.id, file) && ctx.tx.packFileCount(p.id) >= kPackFiles)
    throw ApiError{409, "too-many-files", "A link holds at most " + std::to_string(kPackFiles) + " files"};
  ctx.tx.putPackFile(p.id, file, ctx.upload());
  return Response::json({{"ok", true}});
}

Response listPacks(Ctx& ctx) {
  auto list = json::array();
  for (const auto& p : ctx.tx.packs(ctx.account, ctx.now))
    list.push_back({{"id", p.id}, {"ready", p.ready}, {"items", p.items}, {"media", p.media},
                    {"createdAt", p.createdAt}, {"expiresAt", p.expiresAt}});
  return Response::json({{"packs", list}});
}

Response revokePack(Ctx& ctx) {
  auto p = ownPack(ctx);
  ctx.tx.deletePack(p.id);
  return Response::json({{"ok", true}});
}

// Public: anybody with the link. Only ready, unexpired packs answer.
PackRow publicPack(Ctx& ctx) {
  // Unlike ownPack, no account is checked: the id in the link is the only key.
  auto p = ctx.tx.pack(ctx.params[0]);
  if (!p || !p->ready || p->expiresAt <= ctx.now) noPack();
  return *p;
}

Response publicBody(Ctx& ctx) {
  auto p = publicPack(ctx);
  auto body = ctx.tx.packBody(p.id);
  // A ready pack without a stored body gets the same absent answer.
  if (!body) noPack();
  auto res = Response::bytes(std::move(*body));
  res.headers.push_back({"Lirra-Expires", std::to_string(p.expiresAt)});
  return res;
}

Response publicFile(Ctx& ctx) {
  auto p = publicPack(ctx);
  auto data = ctx.tx.packFile(p.id, ctx.params[1]);
  if (!data) throw ApiError{404, "no-file", "This picture is no longer available."};
  return Response::bytes(std::move(data));
}

}  // namespace

// Uploads are capped at 1 MiB for a body and limits.fileBytes per file. The public /p reads need
// no account and count against the packReads bucket.
void addPackRoutes(std::vector<Route>& r, const Limits& l) {
  r.push_back({"POST", {"packs"}, true, {}, createPack, AddressBucket::none, true});
  r.push_back({"GET", {"packs"}, true, {}, listPacks});
  r.push_back({"PUT", {"packs", "*", "body"}, true, {kPackBodyBytes, true}, putBody, AddressBucket::none, true});
  r.push_back({"PUT", {"packs", "*", "f", "*"}, true, {static_cast<uint64_t>(l.fileBytes), true, true}, putFile,
               AddressBucket::none, true});
  r.push_back({"DELETE", {"packs", "*"}, true, {}, revokePack});
  r.push_back({"GET", {"p", "*"}, false, {}, publicBody, AddressBucket::packReads});
  r.push_back({"GET", {"p", "*", "f", "*"}, false, {}, publicFile, AddressBucket::packReads});
}

}  // namespace lirra::sync
