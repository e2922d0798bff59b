#include "storage/sqlite/tx.hpp"

namespace lirra::sync::sqlite {

Tx::SweepResult SqliteTx::sweep(int64_t now, int64_t tombstoneBefore, int64_t staleUploadBefore,
                                int64_t signaturesBefore, int64_t linksBefore) {
  SweepResult r;
  // Remember, per account, the highest position compacted away, so that a
  // cursor from before it is told to read the whole log again.
  db_.q("UPDATE accounts SET compacted_seq = MAX(compacted_seq, (SELECT MAX(seq) FROM log "
        "WHERE log.account=accounts.id AND deleted=1 AND stored_at<?)) "
        "WHERE EXISTS (SELECT 1 FROM log WHERE log.account=accounts.id AND deleted=1 AND stored_at<?)")
      .bind(tombstoneBefore).bind(tombstoneBefore).run();
  db_.q("DELETE FROM log WHERE deleted=1 AND stored_at<?").bind(tombstoneBefore).run();
  r.tombstones = db_.changes();
  db_.q("DELETE FROM tokens WHERE expires<=?").bind(now).run();
  r.tokens = db_.changes();
  // Kept one lifetime past the deadline, so a device polling late still sees its approval.
  db_.q("DELETE FROM links WHERE expires<=?").bind(linksBefore).run();
  r.links = db_.changes();
  db_.q("DELETE FROM pack_files WHERE pack IN (SELECT id FROM packs WHERE expires_at<=?)").bind(now).run();
  db_.q("DELETE FROM packs WHERE expires_at<=?").bind(now).run();
  r.packs = db_.changes();
  db_.q("DELETE FROM pack_days WHERE day < ?").bind(now / 86400000 - 1).run();
  db_.q("DELETE FROM drop_chunks WHERE drop_id IN "
        "(SELECT id FROM drops WHERE expires_at<=? OR (ready=0 AND created_at<?))")
      .bind(now).bind(staleUploadBefore).run();
  db_.q("DELETE FROM drop_to WHERE drop_id IN "
        "(SELECT id FROM drops WHERE expires_at<=? OR (ready=0 AND created_at<?))")
      .bind(now).bind(staleUploadBefore).run();
  db_.q("DELETE FROM drops WHERE expires_at<=? OR (ready=0 AND created_at<?)").bind(now).bind(staleUploadBefore)
      .run();
  r.drops = db_.changes();
  db_.q("DELETE FROM used_sigs WHERE at<?").bind(signaturesBefore).run();
  db_.exec("PRAGMA incremental_vacuum");
  return r;
}

}  // namespace lirra::sync::sqlite
