// File drops waiting on the service: POST/GET /drops, PUT/GET /drops/{id}/{file}/{chunk},
// POST /drops/{id}/ready, POST /drops/{id}/done.
#include <set>

#include "api/api.hpp"
#include "api/validate.hpp"

namespace lirra::sync {
namespace {

// Files are cut into chunks of 4 MiB. chunkCountOf and the PUT body limit are both derived from
// this.
constexpr int64_t kChunkBytes = 4194304;
// Bytes a chunk upload may carry beyond kChunkBytes, added to the PUT route's body limit.
constexpr int64_t kChunkOverhead = 28;
constexpr int64_t kFilesPerDrop = 100;
constexpr int64_t kRecipients = 20;
constexpr int64_t kDropFileBytes = 104857600;
constexpr size_t kManifestChars = 262144;

// A rounded-up division with a minimum of one. Size 0 gives 1 chunk, 4194304 gives 1, and 4194305
// gives 2.
int64_t chunkCountOf(int64_t size) { return std::max<int64_t>(1, (size + kChunkBytes - 1) / kChunkBytes); }

[[noreturn]] void noDrop() { throw ApiError{404, "no-drop", "No such drop"}; }

// Any drop from another account, or one already expired, answers the same 404 as a missing one, so
// it never reveals that such a drop exists.
DropRow findDrop(Ctx& ctx) {
  auto d = ctx.tx.drop(ctx.params[0]);
  // Another account's drop, or one past its time, is simply not there.
  if (!d || d->account != ctx.account || d->expiresAt <= ctx.now) noDrop();
  return *d;
}

void requireSender(const DropRow& d, const Ctx& ctx) {
  if (d.sender != ctx.device) throw ApiError{403, "not-sender", "Only the device that made this drop may do that"};
}

// doneDrop relies on this list shrinking as recipients mark themselves done, so a device that has
// finished no longer passes.
bool isPendingRecipient(Ctx& ctx, const DropRow& d) {
  auto list = ctx.tx.dropRecipients(d.id, true);
  return std::find(list.begin(), list.end(), ctx.device) != list.end();
}

// File and chunk indices from the path, checked against the drop's files.
std::pair<int64_t, int64_t> chunkAt(const Ctx& ctx, const DropRow& d) {
  // The path bounds come first, then the drop's own files. For example, a file of 5000000 bytes
  // has 2 chunks, so chunk index 2 answers 404.
  auto file = parseQueryInt(ctx.params[1], "file", 0, kFilesPerDrop - 1);
  auto chunk = parseQueryInt(ctx.params[2], "chunk", 0, 1000000);
  auto files = json::parse(d.filesJson);
  if (file >= static_cast<int64_t>(files.size())) throw ApiError{404, "no-chunk", "The drop has no such file"};
  if (chunk >= files[file]["chunks"].get<int64_t>()) throw ApiError{404, "no-chunk", "The file has no such chunk"};
  return {file, chunk};
}

json incomingJson(const DropRow& d) {
  return {{"id", d.id}, {"from", d.sender}, {"files", json::parse(d.filesJson)}, {"bytes", d.bytes},
          {"expiresAt", d.expiresAt}, {"kv", d.kv}, {"manifest", d.manifest}};
}

// Checks recipients and files, then stores the drop unready, to expire dropMs after creation.
Response createDrop(Ctx& ctx) {
  const auto& b = ctx.body();
  auto id = tokenField(b, "id", 16, 64);
  const auto& to = field(b, "to");
  if (!to.is_array() || to.empty()) badRequest("Field to must list the receiving devices");
  if (static_cast<int64_t>(to.size()) > kRecipients)
    badRequest("A drop goes to at most " + std::to_string(kRecipients) + " devices", "too-many-recipients");
  std::vector<std::string> recipients;
  std::set<std::string> seen;
  for (const auto& r : to) {
    if (!r.is_string()) badRequest("Field to must list device ids");
    auto dev = r.get<std::string>();
    // Files only travel between devices of one account, and to another device than the sender.
    if (dev == ctx.device || !ctx.tx.device(ctx.account, dev))
      throw ApiError{403, "bad-recipient", "A drop goes only to other devices of this account"};
    // Repeated recipients are dropped silently, keeping the order of first mention.
    if (seen.insert(dev).second) recipients.push_back(dev);
  }
  const auto& files = field(b, "files");
  if (!files.is_array() || files.empty()) badRequest("Field files must list the files");
  if (static_cast<int64_t>(files.size()) > kFilesPerDrop)
    badRequest("A drop holds at most " + std::to_string(kFilesPerDrop) + " files", "too-many-files");
  auto clean = json::array();
  int64_t bytes = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].is_object()) badRequest("File " + std::to_string(i) + " must be {size, chunks}");
    // Each size is at most kDropFileBytes and there are at most 100 files, so the byte total
    // cannot overflow.
    auto size = integer(files[i], "size", 0, INT64_MAX / 2);
    if (size > kDropFileBytes)
      badRequest("File " + std::to_string(i) + " is larger than " + std::to_string(kDropFileBytes) + " bytes",
                 "too-large");
    auto chunks = integer(files[i], "chunks", 1, 1000000);
    // The client's count must match chunkCountOf exactly. A 10000000-byte file must declare 3.
    if (chunks != chunkCountOf(size))
      badRequest("File " + std::to_string(i) + " should have " + std::to_string(chunkCountOf(size)) + " chunks");
    clean.push_back({{"size", size}, {"chunks", chunks}});
    bytes += size;
  }
  // Drop ids are looked up without the account, so an id held by another account's drop also
  // answers 409.
  if (ctx.tx.drop(id)) throw ApiError{409, "drop-exists", "A drop with that id exists"};
  DropRow d;
  d.id = id;
  d.account = ctx.account;
  d.sender = ctx.device;
  d.filesJson = clean.dump();
  d.bytes = bytes;
  d.createdAt = ctx.now;
  d.expiresAt = ctx.now + ctx.limits.dropMs;
  ctx.tx.insertDrop(d, recipients);
  return Response::json({{"id", id}, {"from", d.sender}, {"to", recipients}, {"files", clean}, {"bytes", bytes},
                         {"createdAt", d.createdAt}, {"expiresAt", d.expiresAt}, {"ready", false}},
                        201);
}

Response putChunk(Ctx& ctx) {
  auto d = findDrop(ctx);
  requireSender(d, ctx);
  // A drop can take chunks only from its sender, only before it is ready, and only within uploadMs
  // of its creation.
  if (d.ready) throw ApiError{409, "already-ready", "This drop is complete and can no longer change"};
  if (ctx.now - d.createdAt > ctx.limits.uploadMs)
    throw ApiError{410, "upload-expired", "The time to upload this drop has run out"};
  auto [file, chunk] = chunkAt(ctx, d);
  ctx.tx.putChunk(d.id, file, chunk, ctx.upload());
  return Response::json({{"ok", true}});
}

Response readyDrop(Ctx& ctx) {
  auto d = findDrop(ctx);
  requireSender(d, ctx);
  const auto& b = ctx.body();
  auto manifest = str(b, "manifest", kManifestChars);
  auto kv = integer(b, "kv", 1, 1000000);
  if (d.ready) throw ApiError{409, "already-ready", "This drop is already complete"};
  int64_t expected = 0;
  // The expected total is the sum of each file's declared chunks, and readiness needs the stored
  // count to equal it exactly.
  for (const auto& f : json::parse(d.filesJson)) expected += f["chunks"].get<int64_t>();
  if (ctx.tx.chunkCount(d.id) != expected)
    throw ApiError{409, "incomplete", "Not every chunk of this drop has been uploaded"};
  ctx.tx.setDropReady(d.id, manifest, kv);
  auto recipients = ctx.tx.dropRecipients(d.id, true);
  auto notice = json{{"drop", d.id}}.dump();
  // Each pending recipient is notified only after the commit, with the list and notice copied into
  // the callback.
  ctx.after.push_back([&hub = ctx.hub, account = ctx.account, recipients, notice] {
    for (const auto& r : recipients) hub.toDevice(account, r, notice);
  });
  return Response::json({{"ok", true}, {"id", d.id}, {"expiresAt", d.expiresAt}});
}

Response listDrops(Ctx& ctx) {
  auto incoming = json::array(), outgoing = json::array();
  for (const auto& d : ctx.tx.dropsTo(ctx.account, ctx.device, ctx.now)) incoming.push_back(incomingJson(d));
  for (const auto& d : ctx.tx.dropsFrom(ctx.account, ctx.device, ctx.now))
    outgoing.push_back({{"id", d.id}, {"to", ctx.tx.dropRecipients(d.id, true)}, {"files", json::parse(d.filesJson)},
                        {"bytes", d.bytes}, {"createdAt", d.createdAt}, {"expiresAt", d.expiresAt},
                        {"ready", d.ready}});
  return Response::json({{"incoming", incoming}, {"outgoing", outgoing}});
}

Response getChunk(Ctx& ctx) {
  auto d = findDrop(ctx);
  // Recipients are checked before readiness, so any other device gets 403 whether or not the drop
  // is complete.
  if (!isPendingRecipient(ctx, d))
    throw ApiError{403, "not-recipient", "Only a device this drop is addressed to may fetch it"};
  if (!d.ready) throw ApiError{404, "not-ready", "This drop is not complete yet"};
  auto [file, chunk] = chunkAt(ctx, d);
  auto data = ctx.tx.chunk(d.id, file, chunk);
  if (!data) throw ApiError{404, "no-chunk", "No such chunk"};
  return Response::bytes(std::move(data));
}

Response doneDrop(Ctx& ctx) {
  auto d = findDrop(ctx);
  // When the sender calls done, the drop is cancelled and deleted for every recipient at once.
  if (d.sender == ctx.device) {
    ctx.tx.deleteDrop(d.id);  // the sender cancels: nothing of it stays
    return Response::json({{"ok", true}, {"deleted", true}});
  }
  // A device that is neither the sender nor a pending recipient gets the same 404 as for a missing
  // drop.
  if (!isPendingRecipient(ctx, d)) noDrop();
  ctx.tx.markRecipientDone(d.id, ctx.device);
  // The drop is deleted once the last pending recipient is done.
  bool last = ctx.tx.dropRecipients(d.id, true).empty();
  if (last) ctx.tx.deleteDrop(d.id);
  return Response::json({{"ok", true}, {"deleted", last}});
}

}  // namespace

void addDropRoutes(std::vector<Route>& r, const Limits&) {
  // Creating a drop is held to the account's storage quota.
  r.push_back({"POST", {"drops"}, true, {}, createDrop, AddressBucket::none, true});
  r.push_back({"GET", {"drops"}, true, {}, listDrops});
  // A chunk body needs a Content-Length, may be spooled to disk, and is at most one chunk plus the
  // overhead.
  r.push_back({"PUT", {"drops", "*", "*", "*"}, true,
               {static_cast<uint64_t>(kChunkBytes + kChunkOverhead), true, true}, putChunk});
  r.push_back({"GET", {"drops", "*", "*", "*"}, true, {}, getChunk});
  r.push_back({"POST", {"drops", "*", "ready"}, true, {}, readyDrop});
  r.push_back({"POST", {"drops", "*", "done"}, true, {}, doneDrop});
}

}  // namespace lirra::sync
