/*
 * Keeps sealed key entries per account, key version and holder.
 */
#include "storage/pg/tx.hpp"

namespace lirra::sync::pg {

int64_t PgTx::currentKeyVersion(const std::string& account) {
  // An account with no keys gives 0, because COALESCE turns the empty MAX into 0.
  auto r = run("SELECT COALESCE(MAX(version), 0) FROM keys WHERE account=$1", Params().text(account));
  return r.num(0, 0);
}

std::vector<KeyEntry> PgTx::keysFor(const std::string& account, const std::string& holder) {
  // Entries come back in ascending version order.
  auto r = run("SELECT version, holder, sealed FROM keys WHERE account=$1 AND holder=$2 ORDER BY version",
               Params().text(account).text(holder));
  std::vector<KeyEntry> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back({r.num(i, 0), r.text(i, 1), r.text(i, 2)});
  return out;
}

void PgTx::putKey(const std::string& account, const KeyEntry& e) {
  // Storing the same account, version and holder again replaces the sealed value.
  run("INSERT INTO keys(account, version, holder, sealed) VALUES($1,$2,$3,$4) "
      "ON CONFLICT(account, version, holder) DO UPDATE SET sealed=EXCLUDED.sealed",
      Params().text(account).num(e.version).text(e.holder).text(e.sealed));
}

}  // namespace lirra::sync::pg
