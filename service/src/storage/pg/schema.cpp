#include "storage/pg/schema.hpp"

#include "storage/pg/conn.hpp"
#include "storage/storage.hpp"

namespace lirra::sync::pg {

namespace {

// The statement-level triggers that keep one table's rows counted in their
// accounts' stored totals: `size` is a row's stored bytes (of `r`), `account`
// names its account, reached through `join` where the row does not hold it.
std::string storedTotalsTriggers(const std::string& table, const std::string& size,
                                 const std::string& account = "r.account", const std::string& join = "") {
  auto apply = [&](const char* sign, const char* rows) {
    return std::string("    UPDATE accounts a SET stored_bytes=a.stored_bytes") + sign + "s.b, stored_objects=a.stored_objects" +
           sign + "s.n\n    FROM (SELECT " + account + " AS account, COALESCE(SUM(" + size +
           "), 0) AS b, COUNT(*) AS n\n          FROM " + rows + " r" + join + " GROUP BY 1) s WHERE a.id=s.account;\n";
  };
  const std::string fn = table + "_stored()";
  return "CREATE FUNCTION " + fn + " RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n" +
         "  IF TG_OP IN ('INSERT', 'UPDATE') THEN\n" + apply("+", "added") + "  END IF;\n" +
         "  IF TG_OP IN ('UPDATE', 'DELETE') THEN\n" + apply("-", "removed") + "  END IF;\n" +
         "  RETURN NULL;\nEND $$;\n" +
         "CREATE TRIGGER " + table + "_in AFTER INSERT ON " + table + " REFERENCING NEW TABLE AS added\n" +
         "  FOR EACH STATEMENT EXECUTE FUNCTION " + fn + ";\n" +
         "CREATE TRIGGER " + table + "_change AFTER UPDATE ON " + table +
         " REFERENCING OLD TABLE AS removed NEW TABLE AS added\n  FOR EACH STATEMENT EXECUTE FUNCTION " + fn + ";\n" +
         "CREATE TRIGGER " + table + "_out AFTER DELETE ON " + table + " REFERENCING OLD TABLE AS removed\n" +
         "  FOR EACH STATEMENT EXECUTE FUNCTION " + fn + ";\n";
}

}  // namespace

const std::vector<std::string>& migrations() {
  static const std::vector<std::string> steps = {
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
      // 3: what each account keeps stored, counted once per statement as rows come
      // and go, so a write is held to the account's quota without adding up its log.
      // Drops count by their announced size, refused when made rather than mid-upload.
      R"SQL(
ALTER TABLE accounts ADD COLUMN stored_bytes BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN stored_objects BIGINT NOT NULL DEFAULT 0;
UPDATE accounts SET
  stored_bytes = (SELECT COALESCE(SUM(octet_length(body)), 0) FROM log WHERE account=accounts.id)
    + (SELECT COALESCE(SUM(octet_length(data)), 0) FROM files WHERE account=accounts.id)
    + (SELECT COALESCE(SUM(octet_length(body)), 0) FROM packs WHERE account=accounts.id)
    + (SELECT COALESCE(SUM(octet_length(f.data)), 0) FROM pack_files f JOIN packs p ON p.id=f.pack
       WHERE p.account=accounts.id)
    + (SELECT COALESCE(SUM(bytes), 0) FROM drops WHERE account=accounts.id),
  stored_objects = (SELECT COUNT(*) FROM log WHERE account=accounts.id)
    + (SELECT COUNT(*) FROM files WHERE account=accounts.id)
    + (SELECT COUNT(*) FROM packs WHERE account=accounts.id)
    + (SELECT COUNT(*) FROM pack_files f JOIN packs p ON p.id=f.pack WHERE p.account=accounts.id)
    + (SELECT COUNT(*) FROM drops WHERE account=accounts.id);
)SQL" + storedTotalsTriggers("log", "octet_length(r.body)")
          + storedTotalsTriggers("files", "octet_length(r.data)")
          + storedTotalsTriggers("packs", "octet_length(r.body)")
          + storedTotalsTriggers("pack_files", "octet_length(r.data)", "p.account", " JOIN packs p ON p.id=r.pack")
          + storedTotalsTriggers("drops", "r.bytes"),
      // 4: limits every instance counts together: token buckets per address, pauses
      // after failed recoveries and each account's requests of the day.
      R"SQL(
CREATE TABLE limit_buckets(kind TEXT NOT NULL, key TEXT NOT NULL, credit BIGINT NOT NULL, at BIGINT NOT NULL,
  per_minute BIGINT NOT NULL, PRIMARY KEY(kind, key));
CREATE TABLE limit_pauses(key TEXT PRIMARY KEY, failures BIGINT NOT NULL, until_ms BIGINT NOT NULL);
CREATE TABLE limit_days(account TEXT NOT NULL, day BIGINT NOT NULL, requests BIGINT NOT NULL, PRIMARY KEY(account, day));
)SQL",
      // 5: each device's live messages (`who` and relays) of the current second,
      // counted together whichever instances its sockets are on.
      R"SQL(
CREATE TABLE limit_seconds(key TEXT PRIMARY KEY, started BIGINT NOT NULL, count BIGINT NOT NULL);
)SQL",
      // 6: the group flush's marks. Requests commit without waiting for the disk; an
      // instance's flush connection then bumps its own row (by server process, so
      // instances never wait on each other's) and that commit flushes the log up to it.
      R"SQL(
CREATE TABLE flush_marks(pid INTEGER PRIMARY KEY, n BIGINT NOT NULL);
)SQL",
      // 7: the limits' counters leave the write-ahead log. Each request bumps one, and
      // their commits kept the log unflushed, so every answer that waits for the
      // group flush paid a disk flush for them. A crash of the database now forgets
      // the counts (they start again, as after a day), never data.
      R"SQL(
ALTER TABLE limit_buckets SET UNLOGGED;
ALTER TABLE limit_pauses SET UNLOGGED;
ALTER TABLE limit_days SET UNLOGGED;
ALTER TABLE limit_seconds SET UNLOGGED;
)SQL",
  };
  return steps;
}

void migrate(Conn& conn) {
  conn.exec("BEGIN");
  try {
    // One instance at a time; the others wait and then find nothing left to do.
    conn.exec("SELECT pg_advisory_xact_lock(4242170522)");
    conn.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    auto r = conn.run("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    int64_t have = r.num(0, 0);
    const auto& steps = migrations();
    if (have > static_cast<int64_t>(steps.size()))
      throw StorageError("the database was made by a newer lirra-sync (version " + std::to_string(have) + ")");
    for (auto v = static_cast<size_t>(have); v < steps.size(); ++v) conn.exec(steps[v].c_str());
    if (have < static_cast<int64_t>(steps.size())) {
      conn.exec("DELETE FROM schema_version");
      conn.run("INSERT INTO schema_version(version) VALUES($1)",
               Params().num(static_cast<int64_t>(steps.size())));
    }
    conn.exec("COMMIT");
  } catch (...) {
    PQclear(PQexec(conn.raw(), "ROLLBACK"));
    throw;
  }
}

}  // namespace lirra::sync::pg
