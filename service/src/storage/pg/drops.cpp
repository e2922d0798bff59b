/*
 * Keeps file drops in three tables: the drop row, its recipient devices in drop_to, and uploaded
 * chunks in drop_chunks. insertDrop creates a drop that is not ready, with every recipient
 * pending. setDropReady then marks it ready, and from then on dropsTo offers it to each recipient
 * until markRecipientDone is called for that device.
 */
#include "storage/pg/tx.hpp"

namespace lirra::sync::pg {
namespace {

// Reads row i of a query that selected DROP_COLS. Each index must match that column order, so
// changing one means changing the other.
DropRow readDrop(const Result& r, int i) {
  DropRow d;
  d.id = r.text(i, 0);
  d.account = r.text(i, 1);
  d.sender = r.text(i, 2);
  d.filesJson = r.text(i, 3);
  d.bytes = r.num(i, 4);
  d.createdAt = r.num(i, 5);
  d.expiresAt = r.num(i, 6);
  d.ready = r.num(i, 7) != 0;
  d.manifest = r.text(i, 8);
  d.kv = r.num(i, 9);
  return d;
}
#define DROP_COLS "d.id, d.account, d.sender, d.files, d.bytes, d.created_at, d.expires_at, d.ready, d.manifest, d.kv"

}  // namespace

void PgTx::insertDrop(const DropRow& d, const std::vector<std::string>& recipients) {
  // The drop starts with ready=0, and manifest and kv keep their column defaults until
  // setDropReady.
  run("INSERT INTO drops(id, account, sender, files, bytes, created_at, expires_at, ready) "
      "VALUES($1,$2,$3,$4,$5,$6,$7,0)",
      Params().text(d.id).text(d.account).text(d.sender).text(d.filesJson).num(d.bytes).num(d.createdAt)
          .num(d.expiresAt));
  // A device listed twice gets one drop_to row, because the conflict is ignored instead of failing
  // the insert.
  for (const auto& r : recipients)
    run("INSERT INTO drop_to(drop_id, device, done) VALUES($1,$2,0) ON CONFLICT DO NOTHING",
        Params().text(d.id).text(r));
}

std::optional<DropRow> PgTx::drop(const std::string& id) {
  auto r = run("SELECT " DROP_COLS " FROM drops d WHERE d.id=$1", Params().text(id));
  if (r.rows() == 0) return std::nullopt;
  return readDrop(r, 0);
}

std::vector<std::string> PgTx::dropRecipients(const std::string& id, bool pendingOnly) {
  // With pendingOnly false the $2=0 test holds and every recipient is listed; with it true, only
  // rows with done=0 are listed. COLLATE "C" sorts by bytes, whatever the database's locale.
  auto r = run("SELECT device FROM drop_to WHERE drop_id=$1 AND ($2=0 OR done=0) ORDER BY device COLLATE \"C\"",
               Params().text(id).flag(pendingOnly));
  std::vector<std::string> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
  return out;
}

void PgTx::putChunk(const std::string& id, int64_t file, int64_t chunk, const ByteSource& bytes) {
  // Writing a chunk again replaces its bytes, so repeating an upload does not fail.
  run("INSERT INTO drop_chunks(drop_id, file, chunk, data) VALUES($1,$2,$3,$4) "
      "ON CONFLICT(drop_id, file, chunk) DO UPDATE SET data=EXCLUDED.data",
      Params().text(id).num(file).num(chunk).bytes(bytes.whole()));
}

int64_t PgTx::chunkCount(const std::string& id) {
  // Counts the chunks of all the drop's files together.
  return run("SELECT COUNT(*) FROM drop_chunks WHERE drop_id=$1", Params().text(id)).num(0, 0);
}

std::shared_ptr<const ByteSource> PgTx::chunk(const std::string& id, int64_t file, int64_t chunk) {
  // The first query reads the row's xmin as a version, along with its length. The lambda reads a
  // slice only while xmin still matches, and it holds the connection by reference, so the
  // connection must outlive the returned source.
  return storedValue(
      run("SELECT xmin::text, length(data) FROM drop_chunks WHERE drop_id=$1 AND file=$2 AND chunk=$3",
          Params().text(id).num(file).num(chunk)),
      [&db = db_, id, file, chunk](int64_t from, int64_t count, const std::string& version) {
        return db.run("SELECT substring(data FROM $4 FOR $5) FROM drop_chunks "
                      "WHERE drop_id=$1 AND file=$2 AND chunk=$3 AND xmin::text=$6",
                      Params().text(id).num(file).num(chunk).num(from).num(count).text(version));
      });
}

void PgTx::setDropReady(const std::string& id, const std::string& manifest, int64_t kv) {
  run("UPDATE drops SET ready=1, manifest=$1, kv=$2 WHERE id=$3", Params().text(manifest).num(kv).text(id));
}

std::vector<DropRow> PgTx::dropsTo(const std::string& account, const std::string& device, int64_t now) {
  // Lists only ready, unexpired drops this device hasn't finished, oldest first, with ties on
  // created_at ordered by id.
  auto r = run("SELECT " DROP_COLS " FROM drops d JOIN drop_to t ON t.drop_id=d.id "
               "WHERE d.account=$1 AND t.device=$2 AND t.done=0 AND d.ready=1 AND d.expires_at>$3 "
               "ORDER BY d.created_at, d.id COLLATE \"C\"",
               Params().text(account).text(device).num(now));
  std::vector<DropRow> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(readDrop(r, i));
  return out;
}

std::vector<DropRow> PgTx::dropsFrom(const std::string& account, const std::string& device, int64_t now) {
  // Unlike dropsTo, this also lists drops that are not ready yet.
  auto r = run("SELECT " DROP_COLS " FROM drops d WHERE d.account=$1 AND d.sender=$2 AND d.expires_at>$3 "
               "ORDER BY d.created_at, d.id COLLATE \"C\"",
               Params().text(account).text(device).num(now));
  std::vector<DropRow> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(readDrop(r, i));
  return out;
}

void PgTx::markRecipientDone(const std::string& id, const std::string& device) {
  run("UPDATE drop_to SET done=1 WHERE drop_id=$1 AND device=$2", Params().text(id).text(device));
}

void PgTx::deleteDrop(const std::string& id) {
  run("DELETE FROM drop_chunks WHERE drop_id=$1", Params().text(id));
  run("DELETE FROM drop_to WHERE drop_id=$1", Params().text(id));
  run("DELETE FROM drops WHERE id=$1", Params().text(id));
}

}  // namespace lirra::sync::pg
