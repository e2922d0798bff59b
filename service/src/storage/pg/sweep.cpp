#include "storage/pg/tx.hpp"

namespace lirra::sync::pg {

Tx::SweepResult PgTx::sweep(int64_t now, int64_t tombstoneBefore, int64_t staleUploadBefore, int64_t signaturesBefore,
                            int64_t linksBefore) {
  SweepResult r;
  // Remember, per account, the highest position compacted away, so that a
  // cursor from before it is told to read the whole log again.
  run("UPDATE accounts a SET compacted_seq = GREATEST(a.compacted_seq, c.top) FROM "
      "(SELECT account, MAX(seq) AS top FROM log WHERE deleted=1 AND stored_at<$1 GROUP BY account) c "
      "WHERE c.account=a.id",
      Params().num(tombstoneBefore));
  r.tombstones = run("DELETE FROM log WHERE deleted=1 AND stored_at<$1", Params().num(tombstoneBefore)).affected();
  r.tokens = run("DELETE FROM tokens WHERE expires<=$1", Params().num(now)).affected();
  // Kept one lifetime past the deadline, so a device polling late still sees its approval.
  r.links = run("DELETE FROM links WHERE expires<=$1", Params().num(linksBefore)).affected();
  run("DELETE FROM pack_files WHERE pack IN (SELECT id FROM packs WHERE expires_at<=$1)", Params().num(now));
  r.packs = run("DELETE FROM packs WHERE expires_at<=$1", Params().num(now)).affected();
  run("DELETE FROM pack_days WHERE day < $1", Params().num(now / 86400000 - 1));
  Params stale;
  stale.num(now).num(staleUploadBefore);
  run("DELETE FROM drop_chunks WHERE drop_id IN "
      "(SELECT id FROM drops WHERE expires_at<=$1 OR (ready=0 AND created_at<$2))",
      stale);
  run("DELETE FROM drop_to WHERE drop_id IN "
      "(SELECT id FROM drops WHERE expires_at<=$1 OR (ready=0 AND created_at<$2))",
      stale);
  r.drops = run("DELETE FROM drops WHERE expires_at<=$1 OR (ready=0 AND created_at<$2)", stale).affected();
  run("DELETE FROM used_sigs WHERE at<$1", Params().num(signaturesBefore));
  return r;
}

}  // namespace lirra::sync::pg
