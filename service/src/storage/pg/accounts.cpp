/*
 * Reads and writes the account rows, the records of deleted accounts, used signatures and sign-in
 * tokens, each statement run through run() with its parameters bound in binary. token() also keeps
 * the usage from its join, so that a stored() call for the same account right after it needs no
 * second query; that cached answer is used once.
 */
#include "storage/pg/tx.hpp"

namespace lirra::sync::pg {

std::optional<Account> PgTx::account(const std::string& id) {
  auto r = run("SELECT id, verifier, recovery_seal, last_seq, compacted_seq, created_at FROM accounts "
               "WHERE id=$1",
               Params().text(id));
  // An unknown id gives no account rather than an error.
  if (r.rows() == 0) return std::nullopt;
  // Fields are taken by position, in the SELECT's column order.
  return Account{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.num(0, 3), r.num(0, 4), r.num(0, 5)};
}

void PgTx::insertAccount(const Account& a) {
  // A new account always starts at sequence 0 and compacted 0, whatever `a` holds.
  run("INSERT INTO accounts(id, verifier, recovery_seal, last_seq, compacted_seq, created_at) "
      "VALUES($1,$2,$3,0,0,$4)",
      Params().text(a.id).text(a.verifier).text(a.recoverySeal).num(a.createdAt));
}

void PgTx::deleteAccount(const std::string& id, int64_t now) {
  Params p;
  p.text(id);
  // Rows found only through a parent (pack_files through packs, drop_chunks and drop_to through
  // drops) go before that parent, or the subquery could no longer find them; the account row goes
  // last.
  run("DELETE FROM pack_files WHERE pack IN (SELECT id FROM packs WHERE account=$1)", p);
  run("DELETE FROM packs WHERE account=$1", p);
  run("DELETE FROM pack_days WHERE account=$1", p);
  run("DELETE FROM drop_chunks WHERE drop_id IN (SELECT id FROM drops WHERE account=$1)", p);
  run("DELETE FROM drop_to WHERE drop_id IN (SELECT id FROM drops WHERE account=$1)", p);
  run("DELETE FROM drops WHERE account=$1", p);
  run("DELETE FROM files WHERE account=$1", p);
  run("DELETE FROM log WHERE account=$1", p);
  run("DELETE FROM keys WHERE account=$1", p);
  run("DELETE FROM links WHERE account=$1", p);
  run("DELETE FROM devices WHERE account=$1", p);
  run("DELETE FROM unlinked_devices WHERE account=$1", p);
  run("DELETE FROM accounts WHERE id=$1", p);
  // Deleting an id deleted before only moves its time forward.
  run("INSERT INTO deleted_accounts(id, at) VALUES($1,$2) ON CONFLICT(id) DO UPDATE SET at=EXCLUDED.at",
      Params().text(id).num(now));
}

bool PgTx::accountWasDeleted(const std::string& id) {
  return run("SELECT 1 FROM deleted_accounts WHERE id=$1", Params().text(id)).rows() > 0;
}

// True only the first time a signature is seen: a repeat hits the conflict, changes no row and
// gives false.
bool PgTx::rememberSignature(const std::string& sig, int64_t now) {
  return run("INSERT INTO used_sigs(sig, at) VALUES($1,$2) ON CONFLICT(sig) DO NOTHING",
             Params().text(sig).num(now))
             .affected() == 1;
}

void PgTx::insertToken(const std::string& hash, const TokenRow& row) {
  // An empty `dead` marks a live token.
  run("INSERT INTO tokens(hash, account, device, expires, dead) VALUES($1,$2,$3,$4,'')",
      Params().text(hash).text(row.account).text(row.device).num(row.expires));
}

std::optional<TokenRow> PgTx::token(const std::string& hash) {
  auto r = run("SELECT t.account, t.device, t.expires, t.dead, a.stored_bytes, a.stored_objects FROM tokens t "
               "LEFT JOIN accounts a ON a.id=t.account WHERE t.hash=$1",
               Params().text(hash));
  if (r.rows() == 0) return std::nullopt;
  // The LEFT JOIN still returns a token whose account row is gone; its usage columns are then NULL
  // and nothing is cached.
  TokenRow row{r.text(0, 0), r.text(0, 1), r.num(0, 2), r.text(0, 3)};
  // A write request looks up its token and then what its account stores (to hold
  // the write to the quota): the second answer comes with the first.
  if (!r.null(0, 4)) storedWithToken_ = {row.account, {r.num(0, 4), r.num(0, 5)}};
  return row;
}

void PgTx::killDeviceTokens(const std::string& account, const std::string& device) {
  // Only live tokens are marked, so a token already dead keeps its first reason.
  run("UPDATE tokens SET dead='unlinked' WHERE account=$1 AND device=$2 AND dead=''",
      Params().text(account).text(device));
}

void PgTx::killAccountTokens(const std::string& account) {
  // Every token of the account is marked, overwriting any earlier reason.
  run("UPDATE tokens SET dead='gone' WHERE account=$1", Params().text(account));
}

StoredUsage PgTx::stored(const std::string& account) {
  if (storedWithToken_ && storedWithToken_->first == account) {
    auto usage = storedWithToken_->second;
    // Reset so that a later call for this account queries afresh instead of reusing an old answer.
    storedWithToken_.reset();
    return usage;
  }
  auto r = run("SELECT stored_bytes, stored_objects FROM accounts WHERE id=$1", Params().text(account));
  // An account that does not exist uses nothing.
  if (r.rows() == 0) return {};
  return {r.num(0, 0), r.num(0, 1)};
}

}  // namespace lirra::sync::pg
