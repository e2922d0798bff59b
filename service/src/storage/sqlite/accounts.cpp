/*
 * Reads and changes an account's rows through cached statements on db_. These cover its record and
 * stored totals, its tokens, the signatures already used, and its full removal. A removal leaves a
 * row in deleted_accounts behind.
 */
#include "storage/sqlite/tx.hpp"

namespace lirra::sync::sqlite {

std::optional<Account> SqliteTx::account(const std::string& id) {
  auto s = db_.q("SELECT id, verifier, recovery_seal, last_seq, compacted_seq, created_at FROM accounts WHERE id=?");
  s.bind(id);
  if (!s.step()) return std::nullopt;
  return Account{s.text(0), s.text(1), s.text(2), s.num(3), s.num(4), s.num(5)};
}

void SqliteTx::insertAccount(const Account& a) {
  // A new account always starts with last_seq and compacted_seq at zero, whatever the Account
  // holds.
  db_.q("INSERT INTO accounts(id, verifier, recovery_seal, last_seq, compacted_seq, created_at) "
        "VALUES(?,?,?,0,0,?)")
      .bind(a.id).bind(a.verifier).bind(a.recoverySeal).bind(a.createdAt).run();
}

void SqliteTx::deleteAccount(const std::string& id, int64_t now) {
  // Nothing here cascades, so rows reached through packs and drops must go before those tables.
  // Once packs and drops are emptied, the subqueries would find nothing.
  db_.q("DELETE FROM pack_files WHERE pack IN (SELECT id FROM packs WHERE account=?)").bind(id).run();
  db_.q("DELETE FROM packs WHERE account=?").bind(id).run();
  db_.q("DELETE FROM pack_days WHERE account=?").bind(id).run();
  db_.q("DELETE FROM drop_chunks WHERE drop_id IN (SELECT id FROM drops WHERE account=?)").bind(id).run();
  db_.q("DELETE FROM drop_to WHERE drop_id IN (SELECT id FROM drops WHERE account=?)").bind(id).run();
  db_.q("DELETE FROM drops WHERE account=?").bind(id).run();
  db_.q("DELETE FROM files WHERE account=?").bind(id).run();
  db_.q("DELETE FROM log WHERE account=?").bind(id).run();
  db_.q("DELETE FROM keys WHERE account=?").bind(id).run();
  db_.q("DELETE FROM links WHERE account=?").bind(id).run();
  db_.q("DELETE FROM devices WHERE account=?").bind(id).run();
  db_.q("DELETE FROM unlinked_devices WHERE account=?").bind(id).run();
  db_.q("DELETE FROM accounts WHERE id=?").bind(id).run();
  // With OR REPLACE, deleting the same id again only moves its time to now.
  db_.q("INSERT OR REPLACE INTO deleted_accounts(id, at) VALUES(?,?)").bind(id).bind(now).run();
}

bool SqliteTx::accountWasDeleted(const std::string& id) {
  auto s = db_.q("SELECT 1 FROM deleted_accounts WHERE id=?");
  s.bind(id);
  return s.step();
}

bool SqliteTx::rememberSignature(const std::string& sig, int64_t now) {
  db_.q("INSERT OR IGNORE INTO used_sigs(sig, at) VALUES(?,?)").bind(sig).bind(now).run();
  // changes() is 1 when the signature is new and 0 when IGNORE skipped a duplicate. So a second
  // call with the same sig returns false.
  return db_.changes() == 1;
}

void SqliteTx::insertToken(const std::string& hash, const TokenRow& row) {
  // An empty dead column marks a live token.
  db_.q("INSERT INTO tokens(hash, account, device, expires, dead) VALUES(?,?,?,?,'')")
      .bind(hash).bind(row.account).bind(row.device).bind(row.expires).run();
}

std::optional<TokenRow> SqliteTx::token(const std::string& hash) {
  auto s = db_.q("SELECT account, device, expires, dead FROM tokens WHERE hash=?");
  s.bind(hash);
  if (!s.step()) return std::nullopt;
  return TokenRow{s.text(0), s.text(1), s.num(2), s.text(3)};
}

void SqliteTx::killDeviceTokens(const std::string& account, const std::string& device) {
  // Only live tokens are marked, so a token that is already dead keeps its first reason.
  db_.q("UPDATE tokens SET dead='unlinked' WHERE account=? AND device=? AND dead=''").bind(account).bind(device)
      .run();
}

void SqliteTx::killAccountTokens(const std::string& account) {
  // Unlike killDeviceTokens, this overwrites any earlier reason with 'gone'.
  db_.q("UPDATE tokens SET dead='gone' WHERE account=?").bind(account).run();
}

StoredUsage SqliteTx::stored(const std::string& account) {
  auto s = db_.q("SELECT stored_bytes, stored_objects FROM accounts WHERE id=?");
  s.bind(account);
  // An unknown account gives an empty StoredUsage rather than an error.
  if (!s.step()) return {};
  return {s.num(0), s.num(1)};
}

}  // namespace lirra::sync::sqlite
