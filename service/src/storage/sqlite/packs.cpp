/*
 * Stores packs of an account. A pack is inserted not ready and without a body, then gets its body
 * and files, and lists only until it expires. pack_days counts the packs made per account and day.
 * Stored totals are kept by schema triggers, so deletePack must remove the files before the pack
 * row.
 */
#include "storage/sqlite/tx.hpp"

namespace lirra::sync::sqlite {
namespace {

// The indices follow PACK_COLS.
PackRow readPack(Stmt& s) {
  PackRow p;
  p.id = s.text(0);
  p.account = s.text(1);
  p.items = s.num(2);
  p.media = s.num(3) != 0;
  p.createdAt = s.num(4);
  p.expiresAt = s.num(5);
  p.ready = s.num(6) != 0;
  return p;
}
#define PACK_COLS "id, account, items, media, created_at, expires_at, ready"

}  // namespace

int64_t SqliteTx::bumpPacksMade(const std::string& account, int64_t day) {
  // The upsert creates the day's row at 1 or adds one to it. The SELECT then returns the new
  // count: a third call on the same day returns 3.
  db_.q("INSERT INTO pack_days(account, day, count) VALUES(?,?,1) "
        "ON CONFLICT(account, day) DO UPDATE SET count=count+1")
      .bind(account).bind(day).run();
  auto s = db_.q("SELECT count FROM pack_days WHERE account=? AND day=?");
  s.bind(account).bind(day);
  return s.step() ? s.num(0) : 0;
}

void SqliteTx::insertPack(const PackRow& p) {
  // body stays NULL until setPackBody, and packs_in counts such a pack as zero bytes.
  db_.q("INSERT INTO packs(id, account, items, media, created_at, expires_at, ready) VALUES(?,?,?,?,?,?,0)")
      .bind(p.id).bind(p.account).bind(p.items).bind(p.media).bind(p.createdAt).bind(p.expiresAt).run();
}

std::optional<PackRow> SqliteTx::pack(const std::string& id) {
  auto s = db_.q("SELECT " PACK_COLS " FROM packs WHERE id=?");
  s.bind(id);
  if (!s.step()) return std::nullopt;
  return readPack(s);
}

std::vector<PackRow> SqliteTx::packs(const std::string& account, int64_t now) {
  // Packs are listed newest first, with id breaking ties; expired ones are left out.
  auto s = db_.q("SELECT " PACK_COLS " FROM packs WHERE account=? AND expires_at>? ORDER BY created_at DESC, id");
  s.bind(account).bind(now);
  std::vector<PackRow> out;
  while (s.step()) out.push_back(readPack(s));
  return out;
}

void SqliteTx::setPackBody(const std::string& id, const std::string& body) {
  // The packs_body trigger adds the difference between the new and old body length to
  // stored_bytes.
  db_.q("UPDATE packs SET body=?, ready=1 WHERE id=?").blob(body).bind(id).run();
}

std::optional<std::string> SqliteTx::packBody(const std::string& id) {
  // A pack that exists but has no body yet reads the same as a missing pack.
  auto s = db_.q("SELECT body FROM packs WHERE id=? AND body IS NOT NULL");
  s.bind(id);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

int64_t SqliteTx::packFileCount(const std::string& id) {
  auto s = db_.q("SELECT COUNT(*) FROM pack_files WHERE pack=?");
  s.bind(id);
  return s.step() ? s.num(0) : 0;
}

bool SqliteTx::hasPackFile(const std::string& id, const std::string& file) {
  auto s = db_.q("SELECT 1 FROM pack_files WHERE pack=? AND file=?");
  s.bind(id).bind(file);
  return s.step();
}

void SqliteTx::putPackFile(const std::string& id, const std::string& file, const ByteSource& bytes) {
  // Each put draws a new random version, so a piece-by-piece download of the old data can tell it
  // was replaced.
  db_.q("INSERT OR REPLACE INTO pack_files(pack, file, data, version) VALUES(?,?,?,random())")
      .bind(id).bind(file).blob(bytes.whole()).run();
}

std::shared_ptr<const ByteSource> SqliteTx::packFile(const std::string& id, const std::string& file) {
  auto s = db_.q("SELECT rowid, version, length(data) FROM pack_files WHERE pack=? AND file=?");
  s.bind(id).bind(file);
  return storedValue(s, kPackFiles);
}

void SqliteTx::deletePack(const std::string& id) {
  // pack_files_out finds the account through the packs row; deleting that row first would leave
  // the files' bytes and objects counted.
  db_.q("DELETE FROM pack_files WHERE pack=?").bind(id).run();
  db_.q("DELETE FROM packs WHERE id=?").bind(id).run();
}

}  // namespace lirra::sync::sqlite
