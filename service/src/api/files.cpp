// PUT /files/{id}, GET /files/{id}: sealed media of synced records, per account.
#include "api/api.hpp"
#include "api/validate.hpp"
#include "auth/crypto.hpp"

namespace lirra::sync {
namespace {

// Validates the path segment on each call and answers 400 bad-id otherwise.
const std::string& fileId(const Ctx& ctx) {
  const auto& id = ctx.params[0];
  if (!isToken(id, 1, 200)) badRequest("A file id is 1 to 200 characters of A-Z, a-z, 0-9, _ and -", "bad-id");
  return id;
}

Response putFile(Ctx& ctx) {
  const auto& id = fileId(ctx);
  const auto& bytes = ctx.upload();
  // Files are stored under the account and id, so one account cannot reach another's files.
  ctx.tx.putFile(ctx.account, id, bytes);
  return Response::json({{"ok", true}, {"bytes", bytes.size()}});
}

Response getFile(Ctx& ctx) {
  auto data = ctx.tx.file(ctx.account, fileId(ctx));
  if (!data) throw ApiError{404, "no-file", "No such file"};
  return Response::bytes(std::move(data));
}

}  // namespace

void addFileRoutes(std::vector<Route>& r, const Limits& l) {
  // The body limit comes from Limits.fileBytes. It needs a Content-Length and may be spooled, and
  // the upload is held to the quota.
  r.push_back({"PUT", {"files", "*"}, true, {static_cast<uint64_t>(l.fileBytes), true, true}, putFile, AddressBucket::none, true});
  r.push_back({"GET", {"files", "*"}, true, {}, getFile});
}

}  // namespace lirra::sync
