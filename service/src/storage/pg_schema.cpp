/*
 * Brings the PostgreSQL schema up to date: `migrations` holds the ordered SQL steps, and `migrate`
 * runs, inside one transaction, those a database has not had yet and records how many it now has.
 * The step at index v moves a database from version v to v+1, and `schema_version` stores the
 * count of steps applied, so a fresh database runs all three and one at version 1 runs only the
 * last two.
 */
#include "storage/pg_schema.hpp"

#include "storage/pg_conn.hpp"
#include "storage/storage.hpp"

namespace lirra::sync::pg {

// Built once on first call and kept for the process; the position of each step is its version. A
// new step goes at the end: editing an earlier one never reaches databases that already ran it,
// and reordering shifts what each stored version means.
const std::vector<const char*>& migrations() {
  static const std::vector<const char*> steps = {
      // 1: the service's own data, as the SQLite backend keeps it.
      R"SQL(
CREATE TABLE accounts(id TEXT PRIMARY KEY, verifier TEXT NOT NULL, recovery_seal TEXT NOT NULL,
  last_seq BIGINT NOT NULL DEFAULT 0, compacted_seq BIGINT NOT NULL DEFAULT 0, created_at BIGINT NOT NULL);
CREATE TABLE deleted_accounts(id TEXT PRIMARY KEY, at BIGINT NOT NULL);
CREATE TABLE devices(account TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, platform TEXT NOT NULL,
  sign_key TEXT NOT NULL, seal_key TEXT NOT NULL, last_seen BIGINT NOT NULL, created_at BIGINT NOT NULL,
  PRIMARY KEY(account, id));
CREATE TABLE unlinked_devices(account TEXT NOT NULL, id TEXT NOT NULL, at BIGINT NOT NULL, PRIMARY KEY(account, id));
CREATE TABLE used_sigs(sig TEXT PRIMARY KEY, at BIGINT NOT NULL);
CREATE INDEX used_sigs_at ON used_sigs(at);
CREATE TABLE tokens(hash TEXT PRIMARY KEY, account TEXT NOT NULL, device TEXT NOT NULL,
  expires BIGINT NOT NULL, dead TEXT NOT NULL DEFAULT '');
CREATE INDEX tokens_device ON tokens(account, device);
CREATE TABLE keys(account TEXT NOT NULL, version BIGINT NOT NULL, holder TEXT NOT NULL, sealed TEXT NOT NULL,
  PRIMARY KEY(account, version, holder));
CREATE TABLE links(session TEXT PRIMARY KEY, device TEXT NOT NULL, state TEXT NOT NULL, expires BIGINT NOT NULL,
  account TEXT NOT NULL DEFAULT '', keys TEXT NOT NULL DEFAULT '');
CREATE TABLE log(account TEXT NOT NULL, seq BIGINT NOT NULL, id TEXT NOT NULL, lane TEXT NOT NULL,
  ts TEXT NOT NULL, kv BIGINT NOT NULL, body TEXT NOT NULL, deleted SMALLINT NOT NULL, expires_at BIGINT,
  files TEXT NOT NULL, stored_at BIGINT NOT NULL, PRIMARY KEY(account, seq));
CREATE UNIQUE INDEX log_record ON log(account, id);
CREATE INDEX log_tombstones ON log(stored_at) WHERE deleted = 1;
CREATE TABLE files(account TEXT NOT NULL, id TEXT NOT NULL, data BYTEA NOT NULL, PRIMARY KEY(account, id));
CREATE TABLE packs(id TEXT PRIMARY KEY, account TEXT NOT NULL, items BIGINT NOT NULL, media SMALLINT NOT NULL,
  created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL, ready SMALLINT NOT NULL, body BYTEA);
CREATE INDEX packs_account ON packs(account);
CREATE TABLE pack_files(pack TEXT NOT NULL, file TEXT NOT NULL, data BYTEA NOT NULL, PRIMARY KEY(pack, file));
CREATE TABLE pack_days(account TEXT NOT NULL, day BIGINT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY(account, day));
CREATE TABLE drops(id TEXT PRIMARY KEY, account TEXT NOT NULL, sender TEXT NOT NULL, files TEXT NOT NULL,
  bytes BIGINT NOT NULL, created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL, ready SMALLINT NOT NULL,
  manifest TEXT NOT NULL DEFAULT '', kv BIGINT NOT NULL DEFAULT 0);
CREATE INDEX drops_account ON drops(account);
CREATE TABLE drop_to(drop_id TEXT NOT NULL, device TEXT NOT NULL, done SMALLINT NOT NULL, PRIMARY KEY(drop_id, device));
CREATE TABLE drop_chunks(drop_id TEXT NOT NULL, file BIGINT NOT NULL, chunk BIGINT NOT NULL, data BYTEA NOT NULL,
  PRIMARY KEY(drop_id, file, chunk));
)SQL",
      // 2: what instances share about each other: who is alive, which devices have
      // a live socket where, and relay messages too large for a notification.
      R"SQL(
CREATE TABLE instances(id TEXT PRIMARY KEY, seen_at BIGINT NOT NULL);
CREATE TABLE presence(instance TEXT NOT NULL, account TEXT NOT NULL, device TEXT NOT NULL, sockets BIGINT NOT NULL,
  PRIMARY KEY(account, device, instance));
CREATE INDEX presence_instance ON presence(instance);
CREATE TABLE bus_messages(id BIGSERIAL PRIMARY KEY, payload TEXT NOT NULL, at BIGINT NOT NULL);
)SQL",
      // 3: limits every instance counts together: token buckets per address, pauses
      // after failed recoveries and each account's requests of the day.
      R"SQL(
CREATE TABLE limit_buckets(kind TEXT NOT NULL, key TEXT NOT NULL, credit BIGINT NOT NULL, at BIGINT NOT NULL,
  per_minute BIGINT NOT NULL, PRIMARY KEY(kind, key));
CREATE TABLE limit_pauses(key TEXT PRIMARY KEY, failures BIGINT NOT NULL, until_ms BIGINT NOT NULL);
CREATE TABLE limit_days(account TEXT NOT NULL, day BIGINT NOT NULL, requests BIGINT NOT NULL, PRIMARY KEY(account, day));
)SQL",
  };
  return steps;
}

void migrate(Conn& conn) {
  // The BEGIN comes first so the advisory lock taken next is scoped to this transaction and is
  // released by either the COMMIT or the ROLLBACK below.
  conn.exec("BEGIN");
  try {
    // One instance at a time; the others wait and then find nothing left to do.
    conn.exec("SELECT pg_advisory_xact_lock(4242170522)");
    // Run under the lock, so two instances starting on an empty database do not race to create it.
    conn.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    // COALESCE turns an empty table (a fresh database) into version 0.
    auto r = conn.run("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    int64_t have = r.num(0, 0);
    const auto& steps = migrations();
    // A stored version above the number of known steps means an unknown schema, so it stops
    // instead of running anything against it.
    if (have > static_cast<int64_t>(steps.size()))
      throw StorageError("the database was made by a newer lirra-sync (version " + std::to_string(have) + ")");
    // Steps below `have` are skipped; since DDL is transactional in PostgreSQL, a failing step
    // undoes the earlier ones of this call too.
    for (auto v = static_cast<size_t>(have); v < steps.size(); ++v) conn.exec(steps[v]);
    // Skipped when nothing ran, so an up-to-date database only reads. Otherwise the table is left
    // with a single row holding the new count.
    if (have < static_cast<int64_t>(steps.size())) {
      conn.exec("DELETE FROM schema_version");
      conn.run("INSERT INTO schema_version(version) VALUES($1)",
               Params().num(static_cast<int64_t>(steps.size())));
    }
    conn.exec("COMMIT");
  } catch (...) {
    // Sent straight through libpq with its result discarded, so the caller gets the original
    // exception whatever the ROLLBACK answers.
    PQclear(PQexec(conn.raw(), "ROLLBACK"));
    throw;
  }
}

}  // namespace lirra::sync::pg
