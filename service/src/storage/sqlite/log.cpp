#include "storage/sqlite/tx.hpp"

#include <string_view>
#include <unordered_map>

#include "util/json_text.hpp"

namespace lirra::sync::sqlite {
namespace {

// The ids of a push as a JSON list of strings, for json_each.
std::string jsonTextList(const std::vector<LogRow>& rows) {
  size_t size = 2;
  for (const auto& r : rows) size += r.id.size() + 3;
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& r : rows) {
    if (&r != &rows.front()) out += ',';
    appendJsonText(out, r.id);
  }
  out += ']';
  return out;
}

}  // namespace

std::optional<std::string> SqliteTx::recordTs(const std::string& account, const std::string& id) {
  auto s = db_.q("SELECT ts FROM log WHERE account=? AND id=?");
  s.bind(account).bind(id);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

int64_t SqliteTx::appendLog(const std::string& account, const LogRow& r) {
  return append(account, {r}, false).front();
}

std::vector<int64_t> SqliteTx::appendNewer(const std::string& account, const std::vector<LogRow>& rows) {
  return append(account, rows, true);
}

std::vector<LogRow> SqliteTx::logAfter(const std::string& account, int64_t after, int64_t limit) {
  auto s = db_.q("SELECT seq, id, lane, ts, kv, body, deleted, expires_at, files, stored_at FROM log "
                 "WHERE account=? AND seq>? ORDER BY seq LIMIT ?");
  s.bind(account).bind(after).bind(limit);
  std::vector<LogRow> out;
  while (s.step()) {
    LogRow r;
    r.seq = s.num(0);
    r.id = s.text(1);
    r.lane = s.text(2);
    r.ts = s.text(3);
    r.kv = s.num(4);
    r.body = s.text(5);
    r.deleted = s.num(6) != 0;
    if (!s.null(7)) r.expiresAt = s.num(7);
    r.filesJson = s.text(8);
    r.storedAt = s.num(9);
    out.push_back(std::move(r));
  }
  return out;
}

// One look for the whole push finds what the log holds of its records; then each
// row goes in, or replaces its record's older version in place, when it is newer
// (`onlyNewer`) than that and than an earlier row of the same push. The account's
// counter and stored totals are read and written once. SQLite has one writer at a
// time, so nothing else hands out positions meanwhile.
std::vector<int64_t> SqliteTx::append(const std::string& account, const std::vector<LogRow>& rows, bool onlyNewer) {
  std::vector<int64_t> seqs(rows.size(), 0);
  if (rows.empty()) return seqs;
  int64_t last = 0;
  {
    auto s = db_.q("SELECT last_seq FROM accounts WHERE id=?");
    s.bind(account);
    if (!s.step()) throw StorageError("account vanished");
    last = s.num(0);
  }
  // Record id -> its version in the log, for the push's own records only. Keyed by
  // views of the rows' ids (the rows outlive this call) and of the texts read here
  // (kept in `readIds`/`readTs`, sized before any view is taken): a push of new
  // records costs no string copies and one table, not a tree of a hundred nodes.
  struct Held {
    std::string_view ts;
    int64_t bodyChars = 0;
  };
  std::unordered_map<std::string_view, Held> held;
  held.reserve(rows.size() * 2);
  std::vector<std::string> readIds, readTs;
  {
    auto s = db_.q("SELECT id, ts, length(body) FROM log WHERE account=? AND id IN (SELECT value FROM json_each(?))");
    const auto idList = jsonTextList(rows);  // bound without a copy: kept until the statement is done
    s.bind(account).bind(idList);
    std::vector<int64_t> lengths;
    while (s.step()) {
      readIds.push_back(s.text(0));
      readTs.push_back(s.text(1));
      lengths.push_back(s.num(2));
    }
    for (size_t i = 0; i < readIds.size(); ++i) held[readIds[i]] = Held{readTs[i], lengths[i]};
  }
  const int64_t first = last;
  int64_t bytes = 0, objects = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    auto it = held.find(r.id);
    if (onlyNewer && it != held.end() && r.ts <= it->second.ts) continue;
    db_.q("INSERT INTO log(account, seq, id, lane, ts, kv, body, deleted, expires_at, files, stored_at) "
          "VALUES(?,?,?,?,?,?,?,?,?,?,?) "
          "ON CONFLICT(account, id) DO UPDATE SET seq=excluded.seq, lane=excluded.lane, ts=excluded.ts, "
          "kv=excluded.kv, body=excluded.body, deleted=excluded.deleted, expires_at=excluded.expires_at, "
          "files=excluded.files, stored_at=excluded.stored_at")
        .bind(account).bind(last + 1).bind(r.id).bind(r.lane).bind(r.ts).bind(r.kv).bind(r.body).bind(r.deleted)
        .bindOpt(r.expiresAt).bind(r.filesJson).bind(r.storedAt).run();
    seqs[i] = ++last;
    // Bodies are base64url: their characters, which the totals count, are their bytes.
    const auto chars = static_cast<int64_t>(r.body.size());
    if (it == held.end()) {
      ++objects;
      bytes += chars;
      held.emplace(r.id, Held{r.ts, chars});
    } else {
      bytes += chars - it->second.bodyChars;
      it->second = Held{r.ts, chars};
    }
  }
  if (last != first)
    db_.q("UPDATE accounts SET last_seq=?, stored_bytes=stored_bytes+?, stored_objects=stored_objects+? WHERE id=?")
        .bind(last).bind(bytes).bind(objects).bind(account).run();
  return seqs;
}

}  // namespace lirra::sync::sqlite
