#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "storage/group_flush.hpp"
#include "storage/storage.hpp"
#include "util/json_text.hpp"

namespace lirra::sync {
namespace {

// The tables, as numbered steps; PRAGMA user_version is the last step a database
// took. Step 1 is written so that databases made before the numbering adopt it.
// Only ever append.
const char* kSchema = R"SQL(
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
const char* kStoredUsage = R"SQL(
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
const char* kLogReplaced = R"SQL(
CREATE TRIGGER log_change AFTER UPDATE OF body ON log BEGIN
  UPDATE accounts SET stored_bytes=stored_bytes+length(NEW.body)-length(OLD.body) WHERE id=NEW.account;
END;
)SQL";

// Step 4: a push keeps the totals of its new and replaced records itself, with one
// update of the account per push: a trigger would run an update per envelope. The
// trigger for rows leaving the log stays (compaction, deleted accounts).
const char* kLogTotalsPerPush = R"SQL(
DROP TRIGGER IF EXISTS log_in;
DROP TRIGGER IF EXISTS log_change;
)SQL";

// Step 5: every stored file, picture and chunk carries a random version, so a
// download that reads it a piece at a time notices when it was replaced between
// two pieces (a row put back in a removed one's place may even reuse its rowid).
const char* kBlobVersions = R"SQL(
ALTER TABLE files ADD COLUMN version INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pack_files ADD COLUMN version INTEGER NOT NULL DEFAULT 0;
ALTER TABLE drop_chunks ADD COLUMN version INTEGER NOT NULL DEFAULT 0;
)SQL";

class Db;

// Failures of the disk or of a locked database, as opposed to a wrong statement.
bool machineFault(int rc) {
  switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
      return true;
    default:
      return false;
  }
}

// One prepared statement, bound by position; reset when it goes out of scope.
class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Stmt& bind(const std::string& v) {
    sqlite3_bind_text(s_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    return *this;
  }
  Stmt& bind(const char* v) { return bind(std::string(v)); }
  Stmt& blob(std::string_view v) {  // empty is an empty blob, never NULL
    sqlite3_bind_blob64(s_, ++n_, v.data() ? v.data() : "", v.size(), SQLITE_STATIC);
    return *this;
  }
  Stmt& bind(int64_t v) {
    sqlite3_bind_int64(s_, ++n_, v);
    return *this;
  }
  Stmt& bind(bool v) { return bind(static_cast<int64_t>(v)); }
  Stmt& bindOpt(const std::optional<int64_t>& v) {
    if (v)
      sqlite3_bind_int64(s_, ++n_, *v);
    else
      sqlite3_bind_null(s_, ++n_);
    return *this;
  }
  bool step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StorageError(std::string("database: ") + sqlite3_errmsg(db_), machineFault(rc));
  }
  void run() {
    while (step()) {
    }
  }
  std::string text(int i) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_blob(s_, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, i))) : std::string();
  }
  int64_t num(int i) { return sqlite3_column_int64(s_, i); }
  bool null(int i) { return sqlite3_column_type(s_, i) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_;
  int n_ = 0;
};

class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      throw StorageError("cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    sqlite3_busy_timeout(db_, 5000);
    // WAL with NORMAL sync: COMMIT writes the WAL without waiting for the disk, and
    // SQLite still syncs around each checkpoint, so a crash never leaves the file
    // torn. What makes an answer durable is the storage's group flush: the WAL is
    // synced before any answer goes out, once for all the commits made meanwhile,
    // so what a device was told is stored survives the process being killed and the
    // machine losing power alike. Never a flush per envelope: a push is one transaction.
    // Drops and files come and go in megabytes: let freed pages go back to the system
    // (takes effect when the database is first made), and keep the WAL file bounded.
    // A new database gets 16 KiB pages: a push writes about 100 KB of records, and
    // the WAL takes each page in writes of its own (copied again at checkpoint), so
    // larger pages cut those system calls to a fraction. A database made earlier
    // keeps its pages (changing them means rewriting the whole file).
    exec("PRAGMA page_size=16384");
    exec("PRAGMA auto_vacuum=INCREMENTAL");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA journal_size_limit=67108864");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=OFF");
    // INSERT OR REPLACE removes the row it replaces; only with this on does that
    // removal run the triggers that keep each account's stored totals.
    exec("PRAGMA recursive_triggers=ON");
    migrate();
  }
  void migrate() {
    static const char* const steps[] = {kSchema, kStoredUsage, kLogReplaced, kLogTotalsPerPush, kBlobVersions};
    const int64_t newest = sizeof steps / sizeof steps[0];
    exec("BEGIN IMMEDIATE");
    try {
      int64_t have = 0;
      {
        auto s = q("PRAGMA user_version");
        if (s.step()) have = s.num(0);
      }
      if (have > newest)
        throw StorageError("the database was made by a newer lirra-sync (version " + std::to_string(have) + ")");
      for (int64_t v = have; v < newest; ++v) exec(steps[v]);
      exec(("PRAGMA user_version=" + std::to_string(newest)).c_str());
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  ~Db() {
    for (auto& [_, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  void exec(const char* sql) {
    char* err = nullptr;
    if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
      std::string msg = err ? err : "unknown";
      sqlite3_free(err);
      throw StorageError("database: " + msg, machineFault(rc));
    }
  }
  Stmt q(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      sqlite3_stmt* s = nullptr;
      if (int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr); rc != SQLITE_OK)
        throw StorageError(std::string("database: ") + sqlite3_errmsg(db_) + " in " + sql, machineFault(rc));
      it = cache_.emplace(sql, s).first;
    }
    return Stmt(db_, it->second);
  }
  int64_t changes() { return sqlite3_changes(db_); }
  // BEGIN, COMMIT and ROLLBACK of every request, from the statement cache: through
  // exec() each would be compiled anew, four times a request.
  void run(const char* sql) { q(sql).run(); }

  // Checkpoints (copying the WAL into the database, with a sync on each side) are
  // left to the flush thread (WalSync) instead of running inside a request's commit:
  // after each commit only the WAL's length in pages is noted in `frames`.
  void noteWalFrames(std::atomic<int>* frames) {
    sqlite3_wal_hook(
        db_,
        [](void* to, sqlite3*, const char*, int n) {
          static_cast<std::atomic<int>*>(to)->store(n, std::memory_order_relaxed);
          return SQLITE_OK;
        },
        frames);
  }

  // One piece of a stored value, in a read of its own, if the row still holds the
  // version the download began with.
  void readPiece(const char* table, const char* versionSql, int64_t rowid, int64_t version, uint64_t offset,
                 char* out, size_t n) {
    bool own = sqlite3_get_autocommit(db_) != 0;
    if (own) exec("BEGIN");
    try {
      auto s = q(versionSql);
      s.bind(rowid);
      if (!s.step() || s.num(0) != version) throw StorageError("database: the value changed while it was read");
      Blob b(*this, table, rowid, false);
      check(sqlite3_blob_read(b.h, out, static_cast<int>(n), static_cast<int>(offset)));
    } catch (...) {
      if (own) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    if (own) exec("COMMIT");
  }

 private:
  // The `data` column of one row, open for reading or writing.
  struct Blob {
    Blob(Db& db, const char* table, int64_t rowid, bool write) {
      db.check(sqlite3_blob_open(db.db_, "main", table, "data", rowid, write ? 1 : 0, &h));
    }
    ~Blob() { sqlite3_blob_close(h); }
    sqlite3_blob* h = nullptr;
  };
  void check(int rc) {
    if (rc != SQLITE_OK) throw StorageError(std::string("database: ") + sqlite3_errmsg(db_), machineFault(rc));
  }
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> cache_;  // keyed by the literal's address
};

Device readDevice(Stmt& s) {
  Device d;
  d.id = s.text(0);
  d.name = s.text(1);
  d.platform = s.text(2);
  d.signKey = s.text(3);
  d.sealKey = s.text(4);
  d.lastSeen = s.num(5);
  d.createdAt = s.num(6);
  return d;
}

PackRow readPack(Stmt& s) {
  PackRow p;
  p.id = s.text(0);
  p.account = s.text(1);
  p.items = s.num(2);
  p.media = s.num(3) != 0;
  p.createdAt = s.num(4);
  p.expiresAt = s.num(5);
  p.ready = s.num(6) != 0;
  return p;
}
#define PACK_COLS "id, account, items, media, created_at, expires_at, ready"

DropRow readDrop(Stmt& s) {
  DropRow d;
  d.id = s.text(0);
  d.account = s.text(1);
  d.sender = s.text(2);
  d.filesJson = s.text(3);
  d.bytes = s.num(4);
  d.createdAt = s.num(5);
  d.expiresAt = s.num(6);
  d.ready = s.num(7) != 0;
  d.manifest = s.text(8);
  d.kv = s.num(9);
  return d;
}
#define DROP_COLS "d.id, d.account, d.sender, d.files, d.bytes, d.created_at, d.expires_at, d.ready, d.manifest, d.kv"

// Where a stored value is, for a download to read it after its request is answered.
struct StoredTable {
  const char* name;
  const char* versionSql;  // the version of the row with a given rowid
};
const StoredTable kFiles{"files", "SELECT version FROM files WHERE rowid=?"};
const StoredTable kPackFiles{"pack_files", "SELECT version FROM pack_files WHERE rowid=?"};
const StoredTable kDropChunks{"drop_chunks", "SELECT version FROM drop_chunks WHERE rowid=?"};

class SqliteStored final : public StoredSource {
 public:
  SqliteStored(Db& db, const StoredTable& table, int64_t rowid, int64_t version, uint64_t size)
      : StoredSource(size), db_(db), table_(table), rowid_(rowid), version_(version) {}
  void read(uint64_t offset, char* out, size_t n) const override {
    db_.readPiece(table_.name, table_.versionSql, rowid_, version_, offset, out, n);
  }

 private:
  Db& db_;
  const StoredTable& table_;
  int64_t rowid_, version_;
};

// The ids of a push as a JSON list of strings, for json_each.
std::string jsonTextList(const std::vector<LogRow>& rows) {
  size_t size = 2;
  for (const auto& r : rows) size += r.id.size() + 3;
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& r : rows) {
    if (&r != &rows.front()) out += ',';
    appendJsonText(out, r.id);
  }
  out += ']';
  return out;
}

class SqliteTx final : public Tx {
 public:
  // `single`: one read that need agree with nothing else runs as a statement of its
  // own, without a transaction around it.
  SqliteTx(Db& db, bool write, GroupFlush& flush, bool single = false)
      : db_(db), flush_(write ? &flush : nullptr), done_(single && !write) {
    if (!done_) db_.run(write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  ~SqliteTx() override {
    if (!done_) {
      try {
        db_.run("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void commit() override {
    if (done_) return;
    db_.run("COMMIT");
    done_ = true;
    if (flush_) flush_->wrote();
  }

  std::optional<Account> account(const std::string& id) override {
    auto s = db_.q("SELECT id, verifier, recovery_seal, last_seq, compacted_seq, created_at FROM accounts WHERE id=?");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    return Account{s.text(0), s.text(1), s.text(2), s.num(3), s.num(4), s.num(5)};
  }
  void insertAccount(const Account& a) override {
    db_.q("INSERT INTO accounts(id, verifier, recovery_seal, last_seq, compacted_seq, created_at) "
          "VALUES(?,?,?,0,0,?)")
        .bind(a.id).bind(a.verifier).bind(a.recoverySeal).bind(a.createdAt).run();
  }
  void deleteAccount(const std::string& id, int64_t now) override {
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
    db_.q("INSERT OR REPLACE INTO deleted_accounts(id, at) VALUES(?,?)").bind(id).bind(now).run();
  }
  bool accountWasDeleted(const std::string& id) override {
    auto s = db_.q("SELECT 1 FROM deleted_accounts WHERE id=?");
    s.bind(id);
    return s.step();
  }

  std::optional<Device> device(const std::string& account, const std::string& id) override {
    auto s = db_.q("SELECT id, name, platform, sign_key, seal_key, last_seen, created_at FROM devices "
                   "WHERE account=? AND id=?");
    s.bind(account).bind(id);
    if (!s.step()) return std::nullopt;
    return readDevice(s);
  }
  std::vector<Device> devices(const std::string& account) override {
    auto s = db_.q("SELECT id, name, platform, sign_key, seal_key, last_seen, created_at FROM devices "
                   "WHERE account=? ORDER BY created_at, id");
    s.bind(account);
    std::vector<Device> out;
    while (s.step()) out.push_back(readDevice(s));
    return out;
  }
  void insertDevice(const std::string& account, const Device& d) override {
    db_.q("INSERT INTO devices(account, id, name, platform, sign_key, seal_key, last_seen, created_at) "
          "VALUES(?,?,?,?,?,?,?,?)")
        .bind(account).bind(d.id).bind(d.name).bind(d.platform).bind(d.signKey).bind(d.sealKey)
        .bind(d.lastSeen).bind(d.createdAt).run();
  }
  void removeDevice(const std::string& account, const std::string& id, int64_t now) override {
    db_.q("DELETE FROM devices WHERE account=? AND id=?").bind(account).bind(id).run();
    db_.q("DELETE FROM keys WHERE account=? AND holder=?").bind(account).bind(id).run();
    db_.q("INSERT OR REPLACE INTO unlinked_devices(account, id, at) VALUES(?,?,?)").bind(account).bind(id)
        .bind(now).run();
    // Drops waiting for it can no longer be fetched by anybody else.
    db_.q("UPDATE drop_to SET done=1 WHERE device=? AND drop_id IN (SELECT id FROM drops WHERE account=?)")
        .bind(id).bind(account).run();
  }
  bool deviceWasUnlinked(const std::string& account, const std::string& id) override {
    auto s = db_.q("SELECT 1 FROM unlinked_devices WHERE account=? AND id=?");
    s.bind(account).bind(id);
    return s.step();
  }
  void touchDevice(const std::string& account, const std::string& id, int64_t now) override {
    db_.q("UPDATE devices SET last_seen=? WHERE account=? AND id=?").bind(now).bind(account).bind(id).run();
  }

  bool rememberSignature(const std::string& sig, int64_t now) override {
    db_.q("INSERT OR IGNORE INTO used_sigs(sig, at) VALUES(?,?)").bind(sig).bind(now).run();
    return db_.changes() == 1;
  }

  void insertToken(const std::string& hash, const TokenRow& row) override {
    db_.q("INSERT INTO tokens(hash, account, device, expires, dead) VALUES(?,?,?,?,'')")
        .bind(hash).bind(row.account).bind(row.device).bind(row.expires).run();
  }
  std::optional<TokenRow> token(const std::string& hash) override {
    auto s = db_.q("SELECT account, device, expires, dead FROM tokens WHERE hash=?");
    s.bind(hash);
    if (!s.step()) return std::nullopt;
    return TokenRow{s.text(0), s.text(1), s.num(2), s.text(3)};
  }
  void killDeviceTokens(const std::string& account, const std::string& device) override {
    db_.q("UPDATE tokens SET dead='unlinked' WHERE account=? AND device=? AND dead=''").bind(account).bind(device)
        .run();
  }
  void killAccountTokens(const std::string& account) override {
    db_.q("UPDATE tokens SET dead='gone' WHERE account=?").bind(account).run();
  }

  int64_t currentKeyVersion(const std::string& account) override {
    auto s = db_.q("SELECT COALESCE(MAX(version), 0) FROM keys WHERE account=?");
    s.bind(account);
    return s.step() ? s.num(0) : 0;
  }
  std::vector<KeyEntry> keysFor(const std::string& account, const std::string& holder) override {
    auto s = db_.q("SELECT version, holder, sealed FROM keys WHERE account=? AND holder=? ORDER BY version");
    s.bind(account).bind(holder);
    std::vector<KeyEntry> out;
    while (s.step()) out.push_back({s.num(0), s.text(1), s.text(2)});
    return out;
  }
  void putKey(const std::string& account, const KeyEntry& e) override {
    db_.q("INSERT OR REPLACE INTO keys(account, version, holder, sealed) VALUES(?,?,?,?)")
        .bind(account).bind(e.version).bind(e.holder).bind(e.sealed).run();
  }

  std::optional<LinkRow> link(const std::string& session) override {
    auto s = db_.q("SELECT session, device, state, expires, account, keys FROM links WHERE session=?");
    s.bind(session);
    if (!s.step()) return std::nullopt;
    return LinkRow{s.text(0), s.text(1), s.text(2), s.num(3), s.text(4), s.text(5)};
  }
  void insertLink(const LinkRow& r) override {
    db_.q("INSERT INTO links(session, device, state, expires, account, keys) VALUES(?,?,?,?,?,?)")
        .bind(r.session).bind(r.deviceJson).bind(r.state).bind(r.expires).bind(r.account).bind(r.keysJson).run();
  }
  void approveLink(const std::string& session, const std::string& account, const std::string& keysJson) override {
    db_.q("UPDATE links SET state='approved', account=?, keys=? WHERE session=?").bind(account).bind(keysJson)
        .bind(session).run();
  }

  std::optional<std::string> recordTs(const std::string& account, const std::string& id) override {
    auto s = db_.q("SELECT ts FROM log WHERE account=? AND id=?");
    s.bind(account).bind(id);
    if (!s.step()) return std::nullopt;
    return s.text(0);
  }
  int64_t appendLog(const std::string& account, const LogRow& r) override {
    return append(account, {r}, false).front();
  }
  std::vector<int64_t> appendNewer(const std::string& account, const std::vector<LogRow>& rows) override {
    return append(account, rows, true);
  }
  std::vector<LogRow> logAfter(const std::string& account, int64_t after, int64_t limit) override {
    auto s = db_.q("SELECT seq, id, lane, ts, kv, body, deleted, expires_at, files, stored_at FROM log "
                   "WHERE account=? AND seq>? ORDER BY seq LIMIT ?");
    s.bind(account).bind(after).bind(limit);
    std::vector<LogRow> out;
    while (s.step()) {
      LogRow r;
      r.seq = s.num(0);
      r.id = s.text(1);
      r.lane = s.text(2);
      r.ts = s.text(3);
      r.kv = s.num(4);
      r.body = s.text(5);
      r.deleted = s.num(6) != 0;
      if (!s.null(7)) r.expiresAt = s.num(7);
      r.filesJson = s.text(8);
      r.storedAt = s.num(9);
      out.push_back(std::move(r));
    }
    return out;
  }

  // A large upload is bound straight from its spool's mapping: SQLite copies it into
  // its pages once, and no copy of it is made on the heap.
  void putFile(const std::string& account, const std::string& id, const ByteSource& bytes) override {
    db_.q("INSERT OR REPLACE INTO files(account, id, data, version) VALUES(?,?,?,random())")
        .bind(account).bind(id).blob(bytes.whole()).run();
  }
  StoredUsage stored(const std::string& account) override {
    auto s = db_.q("SELECT stored_bytes, stored_objects FROM accounts WHERE id=?");
    s.bind(account);
    if (!s.step()) return {};
    return {s.num(0), s.num(1)};
  }
  std::shared_ptr<const ByteSource> file(const std::string& account, const std::string& id) override {
    auto s = db_.q("SELECT rowid, version, length(data) FROM files WHERE account=? AND id=?");
    s.bind(account).bind(id);
    return storedValue(s, kFiles);
  }

  int64_t bumpPacksMade(const std::string& account, int64_t day) override {
    db_.q("INSERT INTO pack_days(account, day, count) VALUES(?,?,1) "
          "ON CONFLICT(account, day) DO UPDATE SET count=count+1")
        .bind(account).bind(day).run();
    auto s = db_.q("SELECT count FROM pack_days WHERE account=? AND day=?");
    s.bind(account).bind(day);
    return s.step() ? s.num(0) : 0;
  }
  void insertPack(const PackRow& p) override {
    db_.q("INSERT INTO packs(id, account, items, media, created_at, expires_at, ready) VALUES(?,?,?,?,?,?,0)")
        .bind(p.id).bind(p.account).bind(p.items).bind(p.media).bind(p.createdAt).bind(p.expiresAt).run();
  }
  std::optional<PackRow> pack(const std::string& id) override {
    auto s = db_.q("SELECT " PACK_COLS " FROM packs WHERE id=?");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    return readPack(s);
  }
  std::vector<PackRow> packs(const std::string& account, int64_t now) override {
    auto s = db_.q("SELECT " PACK_COLS " FROM packs WHERE account=? AND expires_at>? ORDER BY created_at DESC, id");
    s.bind(account).bind(now);
    std::vector<PackRow> out;
    while (s.step()) out.push_back(readPack(s));
    return out;
  }
  void setPackBody(const std::string& id, const std::string& body) override {
    db_.q("UPDATE packs SET body=?, ready=1 WHERE id=?").blob(body).bind(id).run();
  }
  std::optional<std::string> packBody(const std::string& id) override {
    auto s = db_.q("SELECT body FROM packs WHERE id=? AND body IS NOT NULL");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    return s.text(0);
  }
  int64_t packFileCount(const std::string& id) override {
    auto s = db_.q("SELECT COUNT(*) FROM pack_files WHERE pack=?");
    s.bind(id);
    return s.step() ? s.num(0) : 0;
  }
  bool hasPackFile(const std::string& id, const std::string& file) override {
    auto s = db_.q("SELECT 1 FROM pack_files WHERE pack=? AND file=?");
    s.bind(id).bind(file);
    return s.step();
  }
  void putPackFile(const std::string& id, const std::string& file, const ByteSource& bytes) override {
    db_.q("INSERT OR REPLACE INTO pack_files(pack, file, data, version) VALUES(?,?,?,random())")
        .bind(id).bind(file).blob(bytes.whole()).run();
  }
  std::shared_ptr<const ByteSource> packFile(const std::string& id, const std::string& file) override {
    auto s = db_.q("SELECT rowid, version, length(data) FROM pack_files WHERE pack=? AND file=?");
    s.bind(id).bind(file);
    return storedValue(s, kPackFiles);
  }
  void deletePack(const std::string& id) override {
    db_.q("DELETE FROM pack_files WHERE pack=?").bind(id).run();
    db_.q("DELETE FROM packs WHERE id=?").bind(id).run();
  }

  void insertDrop(const DropRow& d, const std::vector<std::string>& recipients) override {
    db_.q("INSERT INTO drops(id, account, sender, files, bytes, created_at, expires_at, ready) "
          "VALUES(?,?,?,?,?,?,?,0)")
        .bind(d.id).bind(d.account).bind(d.sender).bind(d.filesJson).bind(d.bytes).bind(d.createdAt)
        .bind(d.expiresAt).run();
    for (const auto& r : recipients)
      db_.q("INSERT OR IGNORE INTO drop_to(drop_id, device, done) VALUES(?,?,0)").bind(d.id).bind(r).run();
  }
  std::optional<DropRow> drop(const std::string& id) override {
    auto s = db_.q("SELECT " DROP_COLS " FROM drops d WHERE d.id=?");
    s.bind(id);
    if (!s.step()) return std::nullopt;
    return readDrop(s);
  }
  std::vector<std::string> dropRecipients(const std::string& id, bool pendingOnly) override {
    auto s = db_.q("SELECT device FROM drop_to WHERE drop_id=? AND (?=0 OR done=0) ORDER BY device");
    s.bind(id).bind(pendingOnly);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
  }
  void putChunk(const std::string& id, int64_t file, int64_t chunk, const ByteSource& bytes) override {
    db_.q("INSERT OR REPLACE INTO drop_chunks(drop_id, file, chunk, data, version) VALUES(?,?,?,?,random())")
        .bind(id).bind(file).bind(chunk).blob(bytes.whole()).run();
  }
  int64_t chunkCount(const std::string& id) override {
    auto s = db_.q("SELECT COUNT(*) FROM drop_chunks WHERE drop_id=?");
    s.bind(id);
    return s.step() ? s.num(0) : 0;
  }
  std::shared_ptr<const ByteSource> chunk(const std::string& id, int64_t file, int64_t chunk) override {
    auto s = db_.q("SELECT rowid, version, length(data) FROM drop_chunks WHERE drop_id=? AND file=? AND chunk=?");
    s.bind(id).bind(file).bind(chunk);
    return storedValue(s, kDropChunks);
  }
  void setDropReady(const std::string& id, const std::string& manifest, int64_t kv) override {
    db_.q("UPDATE drops SET ready=1, manifest=?, kv=? WHERE id=?").bind(manifest).bind(kv).bind(id).run();
  }
  std::vector<DropRow> dropsTo(const std::string& account, const std::string& device, int64_t now) override {
    auto s = db_.q("SELECT " DROP_COLS " FROM drops d JOIN drop_to t ON t.drop_id=d.id "
                   "WHERE d.account=? AND t.device=? AND t.done=0 AND d.ready=1 AND d.expires_at>? "
                   "ORDER BY d.created_at, d.id");
    s.bind(account).bind(device).bind(now);
    std::vector<DropRow> out;
    while (s.step()) out.push_back(readDrop(s));
    return out;
  }
  std::vector<DropRow> dropsFrom(const std::string& account, const std::string& device, int64_t now) override {
    auto s = db_.q("SELECT " DROP_COLS " FROM drops d WHERE d.account=? AND d.sender=? AND d.expires_at>? "
                   "ORDER BY d.created_at, d.id");
    s.bind(account).bind(device).bind(now);
    std::vector<DropRow> out;
    while (s.step()) out.push_back(readDrop(s));
    return out;
  }
  void markRecipientDone(const std::string& id, const std::string& device) override {
    db_.q("UPDATE drop_to SET done=1 WHERE drop_id=? AND device=?").bind(id).bind(device).run();
  }
  void deleteDrop(const std::string& id) override {
    db_.q("DELETE FROM drop_chunks WHERE drop_id=?").bind(id).run();
    db_.q("DELETE FROM drop_to WHERE drop_id=?").bind(id).run();
    db_.q("DELETE FROM drops WHERE id=?").bind(id).run();
  }

  SweepResult sweep(int64_t now, int64_t tombstoneBefore, int64_t staleUploadBefore,
                    int64_t signaturesBefore, int64_t linksBefore) override {
    SweepResult r;
    // Remember, per account, the highest position compacted away, so that a
    // cursor from before it is told to read the whole log again.
    db_.q("UPDATE accounts SET compacted_seq = MAX(compacted_seq, (SELECT MAX(seq) FROM log "
          "WHERE log.account=accounts.id AND deleted=1 AND stored_at<?)) "
          "WHERE EXISTS (SELECT 1 FROM log WHERE log.account=accounts.id AND deleted=1 AND stored_at<?)")
        .bind(tombstoneBefore).bind(tombstoneBefore).run();
    db_.q("DELETE FROM log WHERE deleted=1 AND stored_at<?").bind(tombstoneBefore).run();
    r.tombstones = db_.changes();
    db_.q("DELETE FROM tokens WHERE expires<=?").bind(now).run();
    r.tokens = db_.changes();
    // Kept one lifetime past the deadline, so a device polling late still sees its approval.
    db_.q("DELETE FROM links WHERE expires<=?").bind(linksBefore).run();
    r.links = db_.changes();
    db_.q("DELETE FROM pack_files WHERE pack IN (SELECT id FROM packs WHERE expires_at<=?)").bind(now).run();
    db_.q("DELETE FROM packs WHERE expires_at<=?").bind(now).run();
    r.packs = db_.changes();
    db_.q("DELETE FROM pack_days WHERE day < ?").bind(now / 86400000 - 1).run();
    db_.q("DELETE FROM drop_chunks WHERE drop_id IN "
          "(SELECT id FROM drops WHERE expires_at<=? OR (ready=0 AND created_at<?))")
        .bind(now).bind(staleUploadBefore).run();
    db_.q("DELETE FROM drop_to WHERE drop_id IN "
          "(SELECT id FROM drops WHERE expires_at<=? OR (ready=0 AND created_at<?))")
        .bind(now).bind(staleUploadBefore).run();
    db_.q("DELETE FROM drops WHERE expires_at<=? OR (ready=0 AND created_at<?)").bind(now).bind(staleUploadBefore)
        .run();
    r.drops = db_.changes();
    db_.q("DELETE FROM used_sigs WHERE at<?").bind(signaturesBefore).run();
    db_.exec("PRAGMA incremental_vacuum");
    return r;
  }

 private:
  // One look for the whole push finds what the log holds of its records; then each
  // row goes in, or replaces its record's older version in place, when it is newer
  // (`onlyNewer`) than that and than an earlier row of the same push. The account's
  // counter and stored totals are read and written once. SQLite has one writer at a
  // time, so nothing else hands out positions meanwhile.
  std::vector<int64_t> append(const std::string& account, const std::vector<LogRow>& rows, bool onlyNewer) {
    std::vector<int64_t> seqs(rows.size(), 0);
    if (rows.empty()) return seqs;
    int64_t last = 0;
    {
      auto s = db_.q("SELECT last_seq FROM accounts WHERE id=?");
      s.bind(account);
      if (!s.step()) throw StorageError("account vanished");
      last = s.num(0);
    }
    // Record id -> its version in the log, for the push's own records only. Keyed by
    // views of the rows' ids (the rows outlive this call) and of the texts read here
    // (kept in `readIds`/`readTs`, sized before any view is taken): a push of new
    // records costs no string copies and one table, not a tree of a hundred nodes.
    struct Held {
      std::string_view ts;
      int64_t bodyChars = 0;
    };
    std::unordered_map<std::string_view, Held> held;
    held.reserve(rows.size() * 2);
    std::vector<std::string> readIds, readTs;
    {
      auto s = db_.q("SELECT id, ts, length(body) FROM log WHERE account=? AND id IN (SELECT value FROM json_each(?))");
      const auto idList = jsonTextList(rows);  // bound without a copy: kept until the statement is done
      s.bind(account).bind(idList);
      std::vector<int64_t> lengths;
      while (s.step()) {
        readIds.push_back(s.text(0));
        readTs.push_back(s.text(1));
        lengths.push_back(s.num(2));
      }
      for (size_t i = 0; i < readIds.size(); ++i) held[readIds[i]] = Held{readTs[i], lengths[i]};
    }
    const int64_t first = last;
    int64_t bytes = 0, objects = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i];
      auto it = held.find(r.id);
      if (onlyNewer && it != held.end() && r.ts <= it->second.ts) continue;
      db_.q("INSERT INTO log(account, seq, id, lane, ts, kv, body, deleted, expires_at, files, stored_at) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?) "
            "ON CONFLICT(account, id) DO UPDATE SET seq=excluded.seq, lane=excluded.lane, ts=excluded.ts, "
            "kv=excluded.kv, body=excluded.body, deleted=excluded.deleted, expires_at=excluded.expires_at, "
            "files=excluded.files, stored_at=excluded.stored_at")
          .bind(account).bind(last + 1).bind(r.id).bind(r.lane).bind(r.ts).bind(r.kv).bind(r.body).bind(r.deleted)
          .bindOpt(r.expiresAt).bind(r.filesJson).bind(r.storedAt).run();
      seqs[i] = ++last;
      // Bodies are base64url: their characters, which the totals count, are their bytes.
      const auto chars = static_cast<int64_t>(r.body.size());
      if (it == held.end()) {
        ++objects;
        bytes += chars;
        held.emplace(r.id, Held{r.ts, chars});
      } else {
        bytes += chars - it->second.bodyChars;
        it->second = Held{r.ts, chars};
      }
    }
    if (last != first)
      db_.q("UPDATE accounts SET last_seq=?, stored_bytes=stored_bytes+?, stored_objects=stored_objects+? WHERE id=?")
          .bind(last).bind(bytes).bind(objects).bind(account).run();
    return seqs;
  }

  // The value of the row a `SELECT rowid, version, length(data)` found; null when none.
  std::shared_ptr<const ByteSource> storedValue(Stmt& s, const StoredTable& table) {
    if (!s.step()) return nullptr;
    return std::make_shared<SqliteStored>(db_, table, s.num(0), s.num(1), static_cast<uint64_t>(s.num(2)));
  }

  Db& db_;
  GroupFlush* flush_;  // for a write: told of its commit
  bool done_ = false;
};

// Syncs the WAL file through a descriptor of its own, from the flush thread (the
// connection itself stays on the I/O thread). A sync of the file covers every
// write made to it before, whichever descriptor made them. Once the WAL has grown
// past a few MiB it is also checkpointed here, through a connection of this thread's
// own, so that no request waits for the copy and its syncs.
class WalSync {
 public:
  static constexpr int kCheckpointAt = 1000;  // WAL pages, as SQLite's own automatic checkpoint
  WalSync(std::string dbPath, std::shared_ptr<std::atomic<int>> frames)
      : dbPath_(std::move(dbPath)), walPath_(dbPath_ + "-wal"), frames_(std::move(frames)) {}
  ~WalSync() {
    if (fd_ >= 0) ::close(fd_);
    if (ckpt_) sqlite3_close(ckpt_);
  }
  void operator()() {
    sync();
    if (frames_->load(std::memory_order_relaxed) >= kCheckpointAt) checkpoint();
  }

 private:
  // Copies what it can of the WAL into the database while requests go on (PASSIVE:
  // it waits for no one). The WAL starts over once a checkpoint took all of it. A
  // failure is only logged: every commit is safe in the WAL, and the next try may
  // succeed.
  void checkpoint() {
    if (!ckpt_ && sqlite3_open_v2(dbPath_.c_str(), &ckpt_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                      SQLITE_OK) {
      std::cerr << "storage: cannot open the database to checkpoint it" << std::endl;
      sqlite3_close(ckpt_);
      ckpt_ = nullptr;
      return;
    }
    if (!walSeen_) {
      // A new connection finds the database in WAL mode only once it has read it.
      if (sqlite3_exec(ckpt_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::cerr << "storage: cannot read the database to checkpoint it: " << sqlite3_errmsg(ckpt_) << std::endl;
        return;
      }
      walSeen_ = true;
    }
    int rc = sqlite3_wal_checkpoint_v2(ckpt_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
      std::cerr << "storage: checkpoint failed: " << sqlite3_errmsg(ckpt_) << std::endl;
  }
  void sync() {
    struct stat st {};
    if (::stat(walPath_.c_str(), &st) != 0) {
      // No WAL: everything went into the database file, which is synced instead.
      if (errno != ENOENT) fail("cannot find the WAL");
      return syncPath(dbPath_);
    }
    if (fd_ < 0 || st.st_ino != ino_ || st.st_dev != dev_) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = ::open(walPath_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) fail("cannot open the WAL");
      ino_ = st.st_ino;
      dev_ = st.st_dev;
    }
    if (::fdatasync(fd_) != 0) fail("cannot sync the WAL");
  }
  void syncPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the database");
    int rc = ::fdatasync(fd);
    ::close(fd);
    if (rc != 0) fail("cannot sync the database");
  }
  [[noreturn]] static void fail(const char* what) {
    throw StorageError(std::string("database: ") + what + ": " + std::strerror(errno), true);
  }
  std::string dbPath_, walPath_;
  int fd_ = -1;
  ino_t ino_ = 0;
  dev_t dev_ = 0;
  sqlite3* ckpt_ = nullptr;
  bool walSeen_ = false;
  std::shared_ptr<std::atomic<int>> frames_;  // the WAL's length after the last commit
};

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(const std::string& path)
      : db_(path), flush_([wal = std::make_shared<WalSync>(path, walFrames_)] { (*wal)(); }) {
    db_.noteWalFrames(walFrames_.get());
  }
  ~SqliteStorage() override { flush_.stop(); }
  std::unique_ptr<Tx> begin(bool write) override { return std::make_unique<SqliteTx>(db_, write, flush_); }
  std::unique_ptr<Tx> beginSingleRead() override { return std::make_unique<SqliteTx>(db_, false, flush_, true); }
  void whenDurable(std::function<void(bool)> then) override { flush_.whenDurable(std::move(then)); }
  void startFlushing(GroupFlush::Post post) override { flush_.start(std::move(post)); }
  void stopFlushing() override { flush_.stop(); }

 private:
  std::shared_ptr<std::atomic<int>> walFrames_ = std::make_shared<std::atomic<int>>(0);
  Db db_;
  GroupFlush flush_;
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& dataDir) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) throw StorageError("cannot create " + dataDir + ": " + ec.message());
  return std::make_unique<SqliteStorage>((std::filesystem::path(dataDir) / "lirra-sync.db").string());
}

}  // namespace lirra::sync
