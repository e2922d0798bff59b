// POST /log, GET /log: the account's record log, newest version per record id.

#include <algorithm>

#include "api/api.hpp"
#include "api/push_body.hpp"
#include "api/validate.hpp"
#include "auth/crypto.hpp"
#include "util/json_text.hpp"

namespace lirra::sync {
namespace {

Response push(Ctx& ctx) {
  auto rows = readPushBody(ctx.req.body, ctx.limits, ctx.now);
  // The newest version wins whole; one that is not newer changes nothing.
  auto seqs = ctx.tx.appendNewer(ctx.account, rows);
  int64_t seq = 0;
  for (auto s : seqs) seq = s ? s : seq;
  // Positions are handed out without gaps while this push holds the account's log,
  // so the last one it was given is the account's latest; only a push that stored
  // nothing has to look.
  int64_t latest = seq;
  if (seq == 0)
    if (auto account = ctx.tx.account(ctx.account)) latest = account->lastSeq;
  if (seq > 0)
    ctx.after.push_back([&hub = ctx.hub, account = ctx.account, latest] {
      hub.toAccount(account, json{{"seq", latest}}.dump());
    });
  // Written straight out, like a pull page: a hundred ids would otherwise be copied
  // into a JSON document only to be printed from it. Same text as that document.
  std::string out;
  size_t size = 64;
  for (const auto& r : rows) size += r.id.size() + 3;
  out.reserve(size);
  auto list = [&](bool stored) {
    out += '[';
    bool first = true;
    for (size_t i = 0; i < rows.size(); ++i) {
      if ((seqs[i] != 0) != stored) continue;
      if (!first) out += ',';
      first = false;
      appendJsonText(out, rows[i].id);
    }
    out += ']';
  };
  out += "{\"accepted\":";
  list(true);
  out += ",\"ignored\":";
  list(false);
  out += ",\"seq\":" + std::to_string(latest) + '}';
  Response res;
  res.body = std::move(out);
  return res;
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

// A pull page is nearly all envelope bodies, up to megabytes of them: written
// straight into the answer (bodies are base64url and go in as they are) instead of
// copied into a JSON document and printed from it. Keys are in the order such a
// document prints them.
std::string pageAnswer(const std::vector<LogRow>& rows, bool more, int64_t seq, int64_t kv) {
  size_t size = 64;
  for (const auto& r : rows) size += static_cast<size_t>(pageBytes(r));
  std::string out;
  out.reserve(size);
  out += "{\"envelopes\":[";
  for (const auto& r : rows) {
    if (&r != &rows.front()) out += ',';
    out += '{';
    if (r.deleted) {
      out += "\"deleted\":true,";
    } else {
      out += "\"body\":";
      appendJsonText(out, r.body);
      out += ',';
      if (r.expiresAt) out += "\"expiresAt\":" + std::to_string(*r.expiresAt) + ',';
      if (!r.filesJson.empty()) out += "\"files\":" + r.filesJson + ',';  // stored as JSON text
    }
    out += "\"id\":";
    appendJsonText(out, r.id);
    out += ",\"kv\":" + std::to_string(r.kv) + ",\"lane\":";
    appendJsonText(out, r.lane);
    out += ",\"seq\":" + std::to_string(r.seq) + ",\"ts\":";
    appendJsonText(out, r.ts);
    out += '}';
  }
  out += "],\"kv\":" + std::to_string(kv) + ",\"more\":" + (more ? "true" : "false") +
         ",\"resync\":false,\"seq\":" + std::to_string(seq) + '}';
  return out;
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
  Response res;
  res.body = pageAnswer(rows, more, account->lastSeq, kv);
  return res;
}

}  // namespace

void addLogRoutes(std::vector<Route>& r, const Limits& l) {
  // Room for a full push of the largest bodies plus their fields.
  uint64_t pushBytes = static_cast<uint64_t>(l.push) * static_cast<uint64_t>(l.bodyChars + 2048) + 4096;
  r.push_back({"POST", {"log"}, true, {pushBytes, false}, push, AddressBucket::none, true});
  r.push_back({"GET", {"log"}, true, {}, pull});
}

}  // namespace lirra::sync
