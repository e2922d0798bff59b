#include "storage/pg/tx.hpp"

#include <map>

namespace lirra::sync::pg {

std::optional<std::string> PgTx::recordTs(const std::string& account, const std::string& id) {
  return firstText(run("SELECT ts FROM log WHERE account=$1 AND id=$2", Params().text(account).text(id)));
}

int64_t PgTx::appendLog(const std::string& account, const LogRow& row) {
  auto seqs = store(account, {&row}, lockAccount(account) + 1);
  return seqs.back();
}

std::vector<int64_t> PgTx::appendNewer(const std::string& account, const std::vector<LogRow>& rows) {
  if (rows.empty()) return {};
  // Lock first: a version read before the lock could be overtaken by another
  // instance's push, and the positions must be handed out in commit order. The
  // two go in one round trip, still as two statements: the second one's view of
  // the log is taken once the lock is held.
  pg::BinaryArray ids(pg::BinaryArray::Of::text);
  for (const auto& r : rows) ids.add(r.id);
  Params lockParams, findParams;
  lockParams.text(account);
  findParams.text(account).array(ids);
  auto answers = runTogether({{kLockAccount, lockParams},
                              {"SELECT id, ts FROM log WHERE account=$1 AND id = ANY($2::text[])", findParams}});
  if (answers[0].rows() == 0) throw StorageError("account vanished");
  int64_t last = answers[0].num(0, 0);
  const auto& found = answers[1];
  std::map<std::string, std::string> newest;
  for (int i = 0; i < found.rows(); ++i) newest[found.text(i, 0)] = found.text(i, 1);
  std::vector<int64_t> seqs(rows.size(), 0);
  std::map<std::string, size_t> keep;  // record id -> the row of this push that stays
  for (size_t i = 0; i < rows.size(); ++i) {
    auto it = newest.find(rows[i].id);
    if (it != newest.end() && rows[i].ts <= it->second) continue;
    newest[rows[i].id] = rows[i].ts;
    seqs[i] = ++last;
    keep[rows[i].id] = i;
  }
  if (keep.empty()) return seqs;
  std::vector<std::pair<const LogRow*, int64_t>> kept;
  for (size_t i = 0; i < rows.size(); ++i)
    if (seqs[i] && keep[rows[i].id] == i) kept.push_back({&rows[i], seqs[i]});
  write(account, kept, last, found.rows() > 0);
  return seqs;
}

std::vector<LogRow> PgTx::logAfter(const std::string& account, int64_t after, int64_t limit) {
  auto r = run("SELECT seq, id, lane, ts, kv, body, deleted, expires_at, files, stored_at FROM log "
               "WHERE account=$1 AND seq>$2 ORDER BY seq LIMIT $3",
               Params().text(account).num(after).num(limit));
  std::vector<LogRow> out;
  out.reserve(static_cast<size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    LogRow row;
    row.seq = r.num(i, 0);
    row.id = r.text(i, 1);
    row.lane = r.text(i, 2);
    row.ts = r.text(i, 3);
    row.kv = r.num(i, 4);
    row.body = r.text(i, 5);
    row.deleted = r.num(i, 6) != 0;
    if (!r.null(i, 7)) row.expiresAt = r.num(i, 7);
    row.filesJson = r.text(i, 8);
    row.storedAt = r.num(i, 9);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace lirra::sync::pg
