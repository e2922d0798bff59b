#include "storage/sqlite/schema.hpp"

namespace lirra::sync::sqlite {
namespace {

// The tables, as numbered steps; PRAGMA user_version is the last step a database
// took. Step 1 is written so that databases made before the numbering adopt it.
// Only ever append.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts(
  id TEXT PRIMARY KEY, verifier TEXT NOT NULL, recovery_seal TEXT NOT NULL,
  last_seq INTEGER NOT NULL DEFAULT 0, compacted_seq INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS deleted_accounts(id TEXT PRIMARY KEY, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS devices(
  account TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, platform TEXT NOT NULL,
  sign_key TEXT NOT NULL, seal_key TEXT NOT NULL, last_seen INTEGER NOT NULL, created_at INTEGER NOT NULL,
  PRIMARY KEY(account, id));
CREATE TABLE IF NOT EXISTS unlinked_devices(account TEXT NOT NULL, id TEXT NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY(account, id));
CREATE TABLE IF NOT EXISTS used_sigs(sig TEXT PRIMARY KEY, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(hash TEXT PRIMARY KEY, account TEXT NOT NULL, device TEXT NOT NULL,
  expires INTEGER NOT NULL, dead TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS tokens_device ON tokens(account, device);
CREATE TABLE IF NOT EXISTS keys(account TEXT NOT NULL, version INTEGER NOT NULL, holder TEXT NOT NULL,
  sealed TEXT NOT NULL, PRIMARY KEY(account, version, holder));
CREATE TABLE IF NOT EXISTS links(session TEXT PRIMARY KEY, device TEXT NOT NULL, state TEXT NOT NULL,
  expires INTEGER NOT NULL, account TEXT NOT NULL DEFAULT '', keys TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS log(account TEXT NOT NULL, seq INTEGER NOT NULL, id TEXT NOT NULL, lane TEXT NOT NULL,
  ts TEXT NOT NULL, kv INTEGER NOT NULL, body TEXT NOT NULL, deleted INTEGER NOT NULL, expires_at INTEGER,
  files TEXT NOT NULL, stored_at INTEGER NOT NULL, PRIMARY KEY(account, seq));
CREATE UNIQUE INDEX IF NOT EXISTS log_record ON log(account, id);
CREATE INDEX IF NOT EXISTS log_tombstones ON log(stored_at) WHERE deleted = 1;
CREATE TABLE IF NOT EXISTS files(account TEXT NOT NULL, id TEXT NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(account, id));
CREATE TABLE IF NOT EXISTS packs(id TEXT PRIMARY KEY, account TEXT NOT NULL, items INTEGER NOT NULL,
  media INTEGER NOT NULL, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, ready INTEGER NOT NULL,
  body BLOB);
CREATE INDEX IF NOT EXISTS packs_account ON packs(account);
CREATE TABLE IF NOT EXISTS pack_files(pack TEXT NOT NULL, file TEXT NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(pack, file));
CREATE TABLE IF NOT EXISTS pack_days(account TEXT NOT NULL, day INTEGER NOT NULL, count INTEGER NOT NULL,
  PRIMARY KEY(account, day));
CREATE TABLE IF NOT EXISTS drops(id TEXT PRIMARY KEY, account TEXT NOT NULL, sender TEXT NOT NULL,
  files TEXT NOT NULL, bytes INTEGER NOT NULL, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  ready INTEGER NOT NULL, manifest TEXT NOT NULL DEFAULT '', kv INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS drops_account ON drops(account);
CREATE TABLE IF NOT EXISTS drop_to(drop_id TEXT NOT NULL, device TEXT NOT NULL, done INTEGER NOT NULL,
  PRIMARY KEY(drop_id, device));
CREATE TABLE IF NOT EXISTS drop_chunks(drop_id TEXT NOT NULL, file INTEGER NOT NULL, chunk INTEGER NOT NULL,
  data BLOB NOT NULL, PRIMARY KEY(drop_id, file, chunk));
)SQL";

// Step 2: what each account keeps stored, counted as rows come and go, so a write
// can be held to the account's quota without adding up its whole log each time.
// Drops count by their announced size, so an upload that cannot fit is refused
// when the drop is made, before any chunk arrives.
const char* const kStoredUsage = R"SQL(
ALTER TABLE accounts ADD COLUMN stored_bytes INTEGER NOT NULL DEFAULT 0;
ALTER TABLE accounts ADD COLUMN stored_objects INTEGER NOT NULL DEFAULT 0;
UPDATE accounts SET
  stored_bytes = (SELECT COALESCE(SUM(length(body)), 0) FROM log WHERE account=accounts.id)
    + (SELECT COALESCE(SUM(length(data)), 0) FROM files WHERE account=accounts.id)
    + (SELECT COALESCE(SUM(length(body)), 0) FROM packs WHERE account=accounts.id)
    + (SELECT COALESCE(SUM(length(f.data)), 0) FROM pack_files f JOIN packs p ON p.id=f.pack WHERE p.account=accounts.id)
    + (SELECT COALESCE(SUM(bytes), 0) FROM drops WHERE account=accounts.id),
  stored_objects = (SELECT COUNT(*) FROM log WHERE account=accounts.id)
    + (SELECT COUNT(*) FROM files WHERE account=accounts.id)
    + (SELECT COUNT(*) FROM packs WHERE account=accounts.id)
    + (SELECT COUNT(*) FROM pack_files f JOIN packs p ON p.id=f.pack WHERE p.account=accounts.id)
    + (SELECT COUNT(*) FROM drops WHERE account=accounts.id);
CREATE TRIGGER log_in AFTER INSERT ON log BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes+length(NEW.body), stored_objects=stored_objects+1 WHERE id=NEW.account;
END;
CREATE TRIGGER log_out AFTER DELETE ON log BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes-length(OLD.body), stored_objects=stored_objects-1 WHERE id=OLD.account;
END;
CREATE TRIGGER files_in AFTER INSERT ON files BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes+length(NEW.data), stored_objects=stored_objects+1 WHERE id=NEW.account;
END;
CREATE TRIGGER files_out AFTER DELETE ON files BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes-length(OLD.data), stored_objects=stored_objects-1 WHERE id=OLD.account;
END;
CREATE TRIGGER packs_in AFTER INSERT ON packs BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes+COALESCE(length(NEW.body), 0), stored_objects=stored_objects+1
  WHERE id=NEW.account;
END;
CREATE TRIGGER packs_body AFTER UPDATE OF body ON packs BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes+COALESCE(length(NEW.body), 0)-COALESCE(length(OLD.body), 0)
  WHERE id=NEW.account;
END;
CREATE TRIGGER packs_out AFTER DELETE ON packs BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes-COALESCE(length(OLD.body), 0), stored_objects=stored_objects-1
  WHERE id=OLD.account;
END;
CREATE TRIGGER pack_files_in AFTER INSERT ON pack_files BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes+length(NEW.data), stored_objects=stored_objects+1
  WHERE id=(SELECT account FROM packs WHERE id=NEW.pack);
END;
CREATE TRIGGER pack_files_out AFTER DELETE ON pack_files BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes-length(OLD.data), stored_objects=stored_objects-1
  WHERE id=(SELECT account FROM packs WHERE id=OLD.pack);
END;
CREATE TRIGGER drops_in AFTER INSERT ON drops BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes+NEW.bytes, stored_objects=stored_objects+1 WHERE id=NEW.account;
END;
CREATE TRIGGER drops_out AFTER DELETE ON drops BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes-OLD.bytes, stored_objects=stored_objects-1 WHERE id=OLD.account;
END;
)SQL";

// Step 3: a push replaces a record's older version in place (one upsert per
// envelope), so the stored totals follow a changed body too.
const char* const kLogReplaced = R"SQL(
CREATE TRIGGER log_change AFTER UPDATE OF body ON log BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes+length(NEW.body)-length(OLD.body) WHERE id=NEW.account;
END;
)SQL";

// Step 4: a push keeps the totals of its new and replaced records itself, with one
// update of the account per push: a trigger would run an update per envelope. The
// trigger for rows leaving the log stays (compaction, deleted accounts).
const char* const kLogTotalsPerPush = R"SQL(
DROP TRIGGER IF EXISTS log_in;
DROP TRIGGER IF EXISTS log_change;
)SQL";

// Step 5: every stored file, picture and chunk carries a random version, so a
// download that reads it a piece at a time notices when it was replaced between
// two pieces (a row put back in a removed one's place may even reuse its rowid).
const char* const kBlobVersions = R"SQL(
ALTER TABLE files ADD COLUMN version INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pack_files ADD COLUMN version INTEGER NOT NULL DEFAULT 0;
ALTER TABLE drop_chunks ADD COLUMN version INTEGER NOT NULL DEFAULT 0;
)SQL";

}  // namespace

std::vector<const char*> migrationSteps() {
  return {kSchema, kStoredUsage, kLogReplaced, kLogTotalsPerPush, kBlobVersions};
}

}  // namespace lirra::sync::sqlite
