/*
 * Stores link sessions: insertLink records a session with its device, state and expiry,
 * approveLink later fills in its account and keys, and link reads it back.
 */
#include "storage/pg/tx.hpp"

namespace lirra::sync::pg {

std::optional<LinkRow> PgTx::link(const std::string& session) {
  auto r = run("SELECT session, device, state, expires, account, keys FROM links WHERE session=$1",
               Params().text(session));
  if (r.rows() == 0) return std::nullopt;
  return LinkRow{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.num(0, 3), r.text(0, 4), r.text(0, 5)};
}

void PgTx::insertLink(const LinkRow& l) {
  run("INSERT INTO links(session, device, state, expires, account, keys) VALUES($1,$2,$3,$4,$5,$6)",
      Params().text(l.session).text(l.deviceJson).text(l.state).num(l.expires).text(l.account).text(l.keysJson));
}

void PgTx::approveLink(const std::string& session, const std::string& account, const std::string& keysJson) {
  // A session that doesn't exist matches no row, so nothing is written and the caller is not told.
  run("UPDATE links SET state='approved', account=$1, keys=$2 WHERE session=$3",
      Params().text(account).text(keysJson).text(session));
}

}  // namespace lirra::sync::pg
