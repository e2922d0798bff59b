#include "storage/sqlite/tx.hpp"

namespace lirra::sync::sqlite {

// A large upload is bound straight from its spool's mapping: SQLite copies it into
// its pages once, and no copy of it is made on the heap.
void SqliteTx::putFile(const std::string& account, const std::string& id, const ByteSource& bytes) {
  db_.q("INSERT OR REPLACE INTO files(account, id, data, version) VALUES(?,?,?,random())")
      .bind(account).bind(id).blob(bytes.whole()).run();
}

std::shared_ptr<const ByteSource> SqliteTx::file(const std::string& account, const std::string& id) {
  auto s = db_.q("SELECT rowid, version, length(data) FROM files WHERE account=? AND id=?");
  s.bind(account).bind(id);
  return storedValue(s, kFiles);
}

// The value of the row a `SELECT rowid, version, length(data)` found; null when none.
std::shared_ptr<const ByteSource> SqliteTx::storedValue(Stmt& s, const StoredTable& table) {
  if (!s.step()) return nullptr;
  return std::make_shared<SqliteStored>(db_, table, s.num(0), s.num(1), static_cast<uint64_t>(s.num(2)));
}

}  // namespace lirra::sync::sqlite
