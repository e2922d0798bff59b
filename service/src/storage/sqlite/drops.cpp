/*
 * Stores drops, which are uploads a sender device addresses to other devices of its account. A
 * drop is inserted not ready, together with its recipients. Its chunks then arrive one by one, and
 * setDropReady publishes it with its manifest. dropsTo lists a drop to a device only while it is
 * ready, unexpired and not yet done for that device. markRecipientDone and deleteDrop retire a
 * drop.
 */
#include "storage/sqlite/tx.hpp"

namespace lirra::sync::sqlite {
namespace {

// The indices follow DROP_COLS, so the two must change together.
DropRow readDrop(Stmt& s) {
  DropRow d;
  d.id = s.text(0);
  d.account = s.text(1);
  d.sender = s.text(2);
  d.filesJson = s.text(3);
  d.bytes = s.num(4);
  d.createdAt = s.num(5);
  d.expiresAt = s.num(6);
  d.ready = s.num(7) != 0;
  d.manifest = s.text(8);
  d.kv = s.num(9);
  return d;
}
// The d. prefix lets the same column list serve both the single-table queries and the join with
// drop_to in dropsTo.
#define DROP_COLS "d.id, d.account, d.sender, d.files, d.bytes, d.created_at, d.expires_at, d.ready, d.manifest, d.kv"

}  // namespace

void SqliteTx::insertDrop(const DropRow& d, const std::vector<std::string>& recipients) {
  // ready starts at 0, and manifest and kv take their column defaults, until setDropReady fills
  // them.
  db_.q("INSERT INTO drops(id, account, sender, files, bytes, created_at, expires_at, ready) "
        "VALUES(?,?,?,?,?,?,?,0)")
      .bind(d.id).bind(d.account).bind(d.sender).bind(d.filesJson).bind(d.bytes).bind(d.createdAt)
      .bind(d.expiresAt).run();
  // OR IGNORE turns a device listed twice into a single drop_to row.
  for (const auto& r : recipients)
    db_.q("INSERT OR IGNORE INTO drop_to(drop_id, device, done) VALUES(?,?,0)").bind(d.id).bind(r).run();
}

std::optional<DropRow> SqliteTx::drop(const std::string& id) {
  auto s = db_.q("SELECT " DROP_COLS " FROM drops d WHERE d.id=?");
  s.bind(id);
  if (!s.step()) return std::nullopt;
  return readDrop(s);
}

std::vector<std::string> SqliteTx::dropRecipients(const std::string& id, bool pendingOnly) {
  // When pendingOnly is false, the bound 0 makes the first test true and every recipient is
  // returned; when true, only rows with done=0 are returned.
  auto s = db_.q("SELECT device FROM drop_to WHERE drop_id=? AND (?=0 OR done=0) ORDER BY device");
  s.bind(id).bind(pendingOnly);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

void SqliteTx::putChunk(const std::string& id, int64_t file, int64_t chunk, const ByteSource& bytes) {
  // Sending a chunk again replaces it and draws a new random version, so a reader part way through
  // the old chunk can tell it changed.
  db_.q("INSERT OR REPLACE INTO drop_chunks(drop_id, file, chunk, data, version) VALUES(?,?,?,?,random())")
      .bind(id).bind(file).bind(chunk).blob(bytes.whole()).run();
}

int64_t SqliteTx::chunkCount(const std::string& id) {
  // This counts the chunks of every file of the drop together, not those of one file.
  auto s = db_.q("SELECT COUNT(*) FROM drop_chunks WHERE drop_id=?");
  s.bind(id);
  return s.step() ? s.num(0) : 0;
}

std::shared_ptr<const ByteSource> SqliteTx::chunk(const std::string& id, int64_t file, int64_t chunk) {
  auto s = db_.q("SELECT rowid, version, length(data) FROM drop_chunks WHERE drop_id=? AND file=? AND chunk=?");
  s.bind(id).bind(file).bind(chunk);
  // storedValue returns null when the chunk was never put.
  return storedValue(s, kDropChunks);
}

void SqliteTx::setDropReady(const std::string& id, const std::string& manifest, int64_t kv) {
  db_.q("UPDATE drops SET ready=1, manifest=?, kv=? WHERE id=?").bind(manifest).bind(kv).bind(id).run();
}

std::vector<DropRow> SqliteTx::dropsTo(const std::string& account, const std::string& device, int64_t now) {
  // expires_at>? leaves out a drop whose expiry equals now; a drop that is not ready stays hidden
  // from its recipients.
  auto s = db_.q("SELECT " DROP_COLS " FROM drops d JOIN drop_to t ON t.drop_id=d.id "
                 "WHERE d.account=? AND t.device=? AND t.done=0 AND d.ready=1 AND d.expires_at>? "
                 "ORDER BY d.created_at, d.id");
  s.bind(account).bind(device).bind(now);
  std::vector<DropRow> out;
  while (s.step()) out.push_back(readDrop(s));
  return out;
}

std::vector<DropRow> SqliteTx::dropsFrom(const std::string& account, const std::string& device, int64_t now) {
  // Unlike dropsTo, this also lists the sender's own drops that are not yet ready.
  auto s = db_.q("SELECT " DROP_COLS " FROM drops d WHERE d.account=? AND d.sender=? AND d.expires_at>? "
                 "ORDER BY d.created_at, d.id");
  s.bind(account).bind(device).bind(now);
  std::vector<DropRow> out;
  while (s.step()) out.push_back(readDrop(s));
  return out;
}

void SqliteTx::markRecipientDone(const std::string& id, const std::string& device) {
  db_.q("UPDATE drop_to SET done=1 WHERE drop_id=? AND device=?").bind(id).bind(device).run();
}

void SqliteTx::deleteDrop(const std::string& id) {
  // The drops_out trigger subtracts the drop's announced bytes from the account totals when the
  // drops row goes; chunks have no trigger of their own.
  db_.q("DELETE FROM drop_chunks WHERE drop_id=?").bind(id).run();
  db_.q("DELETE FROM drop_to WHERE drop_id=?").bind(id).run();
  db_.q("DELETE FROM drops WHERE id=?").bind(id).run();
}

}  // namespace lirra::sync::sqlite
