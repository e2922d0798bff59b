#pragma once
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "storage/sqlite/schema.hpp"
#include "storage/storage.hpp"

namespace lirra::sync::sqlite {

// Failures of the disk or of a locked database, as opposed to a wrong statement.
inline bool machineFault(int rc) {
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
    const auto steps = migrationSteps();
    const auto newest = static_cast<int64_t>(steps.size());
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

}  // namespace lirra::sync::sqlite
