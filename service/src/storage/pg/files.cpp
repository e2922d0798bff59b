/*
 * Keeps each account's files as whole byte values keyed by account and id, written in one piece
 * and read back in versioned slices.
 */
#include "storage/pg/tx.hpp"

namespace lirra::sync::pg {

void PgTx::putFile(const std::string& account, const std::string& id, const ByteSource& bytes) {
  run("INSERT INTO files(account, id, data) VALUES($1,$2,$3) "
      "ON CONFLICT(account, id) DO UPDATE SET data=EXCLUDED.data",
      Params().text(account).text(id).bytes(bytes.whole()));
}

std::shared_ptr<const ByteSource> PgTx::file(const std::string& account, const std::string& id) {
  return storedValue(
      run("SELECT xmin::text, length(data) FROM files WHERE account=$1 AND id=$2", Params().text(account).text(id)),
      [&db = db_, account, id](int64_t from, int64_t count, const std::string& version) {
        // A slice is read only while the row's xmin equals the version read first, so bytes from a
        // later rewrite never mix in.
        return db.run("SELECT substring(data FROM $3 FOR $4) FROM files WHERE account=$1 AND id=$2 AND xmin::text=$5",
                      Params().text(account).text(id).num(from).num(count).text(version));
      });
}

}  // namespace lirra::sync::pg
