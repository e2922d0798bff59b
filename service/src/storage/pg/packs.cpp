/*
 * Stores packs, their per-file data and a per-account count of packs made each day. insertPack
 * creates a pack that is not ready, and putPackFile adds its files. setPackBody stores the body
 * and marks the pack ready, while packBody returns that body only once it is set. deletePack
 * removes a pack's files and then the pack.
 */
#include "storage/pg/tx.hpp"

namespace lirra::sync::pg {
namespace {

// Column indices follow PACK_COLS, so the two must change together.
PackRow readPack(const Result& r, int i) {
  PackRow p;
  p.id = r.text(i, 0);
  p.account = r.text(i, 1);
  p.items = r.num(i, 2);
  p.media = r.num(i, 3) != 0;
  p.createdAt = r.num(i, 4);
  p.expiresAt = r.num(i, 5);
  p.ready = r.num(i, 6) != 0;
  return p;
}
#define PACK_COLS "id, account, items, media, created_at, expires_at, ready"

}  // namespace

int64_t PgTx::bumpPacksMade(const std::string& account, int64_t day) {
  // One upsert both counts and returns the new total, so two requests at once each get their own
  // number. For example, the first call of a day returns 1 and the next returns 2.
  auto r = run("INSERT INTO pack_days(account, day, count) VALUES($1,$2,1) "
               "ON CONFLICT(account, day) DO UPDATE SET count=pack_days.count+1 RETURNING count",
               Params().text(account).num(day));
  return r.num(0, 0);
}

void PgTx::insertPack(const PackRow& p) {
  run("INSERT INTO packs(id, account, items, media, created_at, expires_at, ready) VALUES($1,$2,$3,$4,$5,$6,0)",
      Params().text(p.id).text(p.account).num(p.items).flag(p.media).num(p.createdAt).num(p.expiresAt));
}

std::optional<PackRow> PgTx::pack(const std::string& id) {
  auto r = run("SELECT " PACK_COLS " FROM packs WHERE id=$1", Params().text(id));
  if (r.rows() == 0) return std::nullopt;
  return readPack(r, 0);
}

std::vector<PackRow> PgTx::packs(const std::string& account, int64_t now) {
  // Newest first, with ties on created_at ordered by id in byte order.
  auto r = run("SELECT " PACK_COLS " FROM packs WHERE account=$1 AND expires_at>$2 "
               "ORDER BY created_at DESC, id COLLATE \"C\"",
               Params().text(account).num(now));
  std::vector<PackRow> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(readPack(r, i));
  return out;
}

void PgTx::setPackBody(const std::string& id, const std::string& body) {
  run("UPDATE packs SET body=$1, ready=1 WHERE id=$2", Params().bytes(body).text(id));
}

std::optional<std::string> PgTx::packBody(const std::string& id) {
  // The IS NOT NULL test yields no row for a pack whose body hasn't been set.
  return firstText(run("SELECT body FROM packs WHERE id=$1 AND body IS NOT NULL", Params().text(id)));
}

int64_t PgTx::packFileCount(const std::string& id) {
  return run("SELECT COUNT(*) FROM pack_files WHERE pack=$1", Params().text(id)).num(0, 0);
}

bool PgTx::hasPackFile(const std::string& id, const std::string& file) {
  return run("SELECT 1 FROM pack_files WHERE pack=$1 AND file=$2", Params().text(id).text(file)).rows() > 0;
}

void PgTx::putPackFile(const std::string& id, const std::string& file, const ByteSource& bytes) {
  // Writing the same file again replaces its bytes.
  run("INSERT INTO pack_files(pack, file, data) VALUES($1,$2,$3) "
      "ON CONFLICT(pack, file) DO UPDATE SET data=EXCLUDED.data",
      Params().text(id).text(file).bytes(bytes.whole()));
}

std::shared_ptr<const ByteSource> PgTx::packFile(const std::string& id, const std::string& file) {
  // The lambda reads slices later, and only while xmin still matches, so a file rewritten in
  // between gives no row.
  return storedValue(
      run("SELECT xmin::text, length(data) FROM pack_files WHERE pack=$1 AND file=$2", Params().text(id).text(file)),
      [&db = db_, id, file](int64_t from, int64_t count, const std::string& version) {
        return db.run("SELECT substring(data FROM $3 FOR $4) FROM pack_files WHERE pack=$1 AND file=$2 "
                      "AND xmin::text=$5",
                      Params().text(id).text(file).num(from).num(count).text(version));
      });
}

void PgTx::deletePack(const std::string& id) {
  // The pack's files are removed by pack id before the pack row itself.
  run("DELETE FROM pack_files WHERE pack=$1", Params().text(id));
  run("DELETE FROM packs WHERE id=$1", Params().text(id));
}

}  // namespace lirra::sync::pg
