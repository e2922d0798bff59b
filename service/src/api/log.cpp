// POST /log, GET /log: the account's record log, newest version per record id.

#include <algorithm>

#include "api/api.hpp"
#include "api/validate.hpp"
#include "auth/crypto.hpp"

namespace lirra::sync {
namespace {

// Hybrid clock stamps: 13 digits of wall time, 4 base-36 digits of counter, device id.
// Fixed widths make text order the time order, which is what decides between versions.
bool isClockStamp(const std::string& ts) {
  if (ts.size() < 20 || ts.size() > 200) return false;
  for (size_t i = 0; i < 13; ++i)
    if (ts[i] < '0' || ts[i] > '9') return false;
  if (ts[13] != '-' || ts[18] != '-') return false;
  for (size_t i = 14; i < 18; ++i) {
    char c = ts[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  for (size_t i = 19; i < ts.size(); ++i)
    if (static_cast<unsigned char>(ts[i]) < 0x20) return false;
  return true;
}

LogRow readEnvelope(const json& e, size_t i, const Limits& limits, int64_t now) {
  auto where = "Envelope " + std::to_string(i) + ": ";
  if (!e.is_object()) badRequest(where + "must be an object", "bad-envelope");
  LogRow r;
  try {
    r.id = str(e, "id", 200);
    r.lane = str(e, "lane", 16);
    r.ts = str(e, "ts", 200);
    r.kv = integer(e, "kv", 1, 1000000);
    r.deleted = optionalBool(e, "deleted");
    if (!r.deleted) {
      const auto& body = field(e, "body");
      if (!body.is_string()) badRequest("body must be text");
      r.body = body.get<std::string>();
      if (static_cast<int64_t>(r.body.size()) > limits.bodyChars)
        badRequest("body is longer than " + std::to_string(limits.bodyChars) + " characters");
      if (!isToken(r.body, 1, r.body.size() + 1)) badRequest("body must be base64url");
    }
    if (e.contains("expiresAt") && !e["expiresAt"].is_null() && !r.deleted)
      r.expiresAt = integer(e, "expiresAt", 0, INT64_MAX / 2);
    if (e.contains("files") && !e["files"].is_null() && !r.deleted) {
      const auto& f = e["files"];
      if (!f.is_array() || f.size() > 16) badRequest("files must be a short list of file ids");
      for (const auto& x : f)
        if (!x.is_string() || x.get<std::string>().size() > 200) badRequest("files must be a list of file ids");
      r.filesJson = f.dump();
    }
  } catch (const ApiError& err) {
    badRequest(where + err.message, "bad-envelope");
  }
  for (char c : r.id)
    if (static_cast<unsigned char>(c) < 0x20) badRequest(where + "id has control characters", "bad-envelope");
  if (r.lane != "library" && r.lane != "history" && r.lane != "settings")
    badRequest(where + "lane must be library, history or settings", "bad-envelope");
  if (!isClockStamp(r.ts)) badRequest(where + "ts is not a clock stamp", "bad-envelope");
  r.storedAt = now;
  return r;
}

Response push(Ctx& ctx) {
  const auto& list = field(ctx.body(), "envelopes");
  if (!list.is_array()) badRequest("Field envelopes must be a list");
  if (static_cast<int64_t>(list.size()) > ctx.limits.push)
    throw ApiError{413, "too-many", "At most " + std::to_string(ctx.limits.push) + " envelopes per push"};
  std::vector<LogRow> rows;
  for (size_t i = 0; i < list.size(); ++i) rows.push_back(readEnvelope(list[i], i, ctx.limits, ctx.now));
  auto accepted = json::array(), ignored = json::array();
  int64_t seq = 0;
  // The newest version wins whole; one that is not newer changes nothing.
  auto seqs = ctx.tx.appendNewer(ctx.account, rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (seqs[i]) {
      seq = seqs[i];
      accepted.push_back(rows[i].id);
    } else {
      ignored.push_back(rows[i].id);
    }
  }
  auto account = ctx.tx.account(ctx.account);
  int64_t latest = account ? account->lastSeq : seq;
  if (seq > 0)
    ctx.after.push_back([&hub = ctx.hub, account = ctx.account, latest] {
      hub.toAccount(account, json{{"seq", latest}}.dump());
    });
  return Response::json({{"accepted", accepted}, {"ignored", ignored}, {"seq", latest}});
}

// What one envelope weighs in a pull page (its JSON fields and their names).
int64_t pageBytes(const LogRow& r) {
  return static_cast<int64_t>(r.body.size() + r.id.size() + r.ts.size() + r.filesJson.size()) + 96;
}

// A page is bounded in bytes too: 500 of the largest envelopes would be tens of
// megabytes waiting in memory for one client; the rest comes with the next page.
// The log is read in steps so that such a page is not loaded whole only to send a
// part: first as many rows as the page holds at the largest size, then as many as
// the rows read so far say will fit (a page of small envelopes takes two reads).
std::vector<LogRow> readPage(Ctx& ctx, int64_t after, int64_t limit, bool& more) {
  const int64_t budget = ctx.limits.pullBytes;
  const int64_t largest = ctx.limits.bodyChars + 600;
  std::vector<LogRow> page;
  int64_t bytes = 0, cursor = after;
  int64_t step = budget / largest + 1;
  for (;;) {
    // One row past the page tells whether there is more.
    int64_t want = std::max<int64_t>(1, std::min<int64_t>(step, limit + 1 - static_cast<int64_t>(page.size())));
    auto rows = ctx.tx.logAfter(ctx.account, cursor, want);
    for (auto& r : rows) {
      int64_t size = pageBytes(r);
      if (static_cast<int64_t>(page.size()) == limit || (!page.empty() && bytes + size > budget)) {
        more = true;
        return page;
      }
      bytes += size;
      cursor = r.seq;
      page.push_back(std::move(r));
    }
    if (static_cast<int64_t>(rows.size()) < want) return page;  // the end of the log
    step = (budget - bytes) / (bytes / static_cast<int64_t>(page.size()) + 1) + 1;
  }
}

Response pull(Ctx& ctx) {
  auto q = [&](const char* name) -> const std::string* {
    auto it = ctx.req.query.find(name);
    return it == ctx.req.query.end() ? nullptr : &it->second;
  };
  int64_t after = q("after") ? parseQueryInt(*q("after"), "after", 0, INT64_MAX / 2) : 0;
  int64_t limit = q("limit") ? parseQueryInt(*q("limit"), "limit", 1, INT64_MAX / 2) : ctx.limits.pull;
  limit = std::min(limit, ctx.limits.pull);
  auto account = ctx.tx.account(ctx.account);
  if (!account) throw ApiError{404, "no-account", "That sync account does not exist"};
  int64_t kv = ctx.tx.currentKeyVersion(ctx.account);
  // Deletions older than the cursor were compacted away: the device must read everything again.
  if (after > 0 && after < account->compactedSeq)
    return Response::json(
        {{"envelopes", json::array()}, {"more", false}, {"seq", account->lastSeq}, {"kv", kv}, {"resync", true}});
  bool more = false;
  auto rows = readPage(ctx, after, limit, more);
  auto list = json::array();
  for (const auto& r : rows) {
    json e{{"seq", r.seq}, {"id", r.id}, {"lane", r.lane}, {"ts", r.ts}, {"kv", r.kv}};
    if (r.deleted) {
      e["deleted"] = true;
    } else {
      e["body"] = r.body;
      if (r.expiresAt) e["expiresAt"] = *r.expiresAt;
      if (!r.filesJson.empty()) e["files"] = json::parse(r.filesJson);
    }
    list.push_back(std::move(e));
  }
  return Response::json(
      {{"envelopes", list}, {"more", more}, {"seq", account->lastSeq}, {"kv", kv}, {"resync", false}});
}

}  // namespace

void addLogRoutes(std::vector<Route>& r, const Limits& l) {
  // Room for a full push of the largest bodies plus their fields.
  uint64_t pushBytes = static_cast<uint64_t>(l.push) * static_cast<uint64_t>(l.bodyChars + 2048) + 4096;
  r.push_back({"POST", {"log"}, true, {pushBytes, false}, push, AddressBucket::none, true});
  r.push_back({"GET", {"log"}, true, {}, pull});
}

}  // namespace lirra::sync
