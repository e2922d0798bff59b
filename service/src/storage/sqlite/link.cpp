/*
 * Stores link sessions, through which a new device joins an account: a session is inserted with
 * its device and state, then approved with the account and sealed keys.
 */
#include "storage/sqlite/tx.hpp"

namespace lirra::sync::sqlite {

std::optional<LinkRow> SqliteTx::link(const std::string& session) {
  auto s = db_.q("SELECT session, device, state, expires, account, keys FROM links WHERE session=?");
  s.bind(session);
  if (!s.step()) return std::nullopt;
  // The fields follow the SELECT order, with the device and keys columns going into deviceJson and
  // keysJson as in insertLink.
  return LinkRow{s.text(0), s.text(1), s.text(2), s.num(3), s.text(4), s.text(5)};
}

void SqliteTx::insertLink(const LinkRow& r) {
  db_.q("INSERT INTO links(session, device, state, expires, account, keys) VALUES(?,?,?,?,?,?)")
      .bind(r.session).bind(r.deviceJson).bind(r.state).bind(r.expires).bind(r.account).bind(r.keysJson).run();
}

void SqliteTx::approveLink(const std::string& session, const std::string& account, const std::string& keysJson) {
  // The current state is not checked, and an unknown session updates nothing.
  db_.q("UPDATE links SET state='approved', account=?, keys=? WHERE session=?").bind(account).bind(keysJson)
      .bind(session).run();
}

}  // namespace lirra::sync::sqlite
