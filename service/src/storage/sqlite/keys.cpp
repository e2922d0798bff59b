/*
 * Keeps the sealed copies of an account's key, one per key version and holder device, and reports
 * the newest version.
 */
#include "storage/sqlite/tx.hpp"

namespace lirra::sync::sqlite {

int64_t SqliteTx::currentKeyVersion(const std::string& account) {
  // This is the highest version over all holders; an account with no keys yields 0.
  auto s = db_.q("SELECT COALESCE(MAX(version), 0) FROM keys WHERE account=?");
  s.bind(account);
  return s.step() ? s.num(0) : 0;
}

std::vector<KeyEntry> SqliteTx::keysFor(const std::string& account, const std::string& holder) {
  auto s = db_.q("SELECT version, holder, sealed FROM keys WHERE account=? AND holder=? ORDER BY version");
  s.bind(account).bind(holder);
  std::vector<KeyEntry> out;
  while (s.step()) out.push_back({s.num(0), s.text(1), s.text(2)});
  return out;
}

void SqliteTx::putKey(const std::string& account, const KeyEntry& e) {
  // OR REPLACE overwrites the sealed text stored for the same account, version and holder.
  db_.q("INSERT OR REPLACE INTO keys(account, version, holder, sealed) VALUES(?,?,?,?)")
      .bind(account).bind(e.version).bind(e.holder).bind(e.sealed).run();
}

}  // namespace lirra::sync::sqlite
