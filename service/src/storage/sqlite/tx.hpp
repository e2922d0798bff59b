/*
 * Declares the SQLite form of a storage transaction, and a stored value that is read only after
 * the request that found it has been answered. A SqliteTx begins its transaction when it is made
 * and rolls it back when destroyed unless commit ran; a committed write then tells the group
 * flush, so its answer can wait for the WAL to be synced. The methods returning a ByteSource hand
 * back a SqliteStored holding only a table, rowid, version and size, and every later read of it
 * goes back to the database. A single read skips the transaction altogether.
 */
#pragma once
#include <memory>

#include "storage/group_flush.hpp"
#include "storage/sqlite/db.hpp"
#include "storage/storage.hpp"

namespace lirra::sync::sqlite {

// Where a stored value is, for a download to read it after its request is answered.
struct StoredTable {
  const char* name;
  const char* versionSql;  // the version of the row with a given rowid
};
// Each query reads the random version that a put stores with the row, so a reader can tell a
// replaced row apart even when the new row reuses the old rowid.
inline const StoredTable kFiles{"files", "SELECT version FROM files WHERE rowid=?"};
inline const StoredTable kPackFiles{"pack_files", "SELECT version FROM pack_files WHERE rowid=?"};
inline const StoredTable kDropChunks{"drop_chunks", "SELECT version FROM drop_chunks WHERE rowid=?"};

// Holds no bytes: each read fetches one piece by rowid, and it fails if the row no longer carries
// the version seen when the value was found.
class SqliteStored final : public StoredSource {
 public:
  SqliteStored(Db& db, const StoredTable& table, int64_t rowid, int64_t version, uint64_t size)
      : StoredSource(size), db_(db), table_(table), rowid_(rowid), version_(version) {}
  void read(uint64_t offset, char* out, size_t n) const override {
    db_.readPiece(table_.name, table_.versionSql, rowid_, version_, offset, out, n);
  }

 private:
  Db& db_;
  // A reference, so the StoredTable must outlive this object; the inline constants above are used
  // for that.
  const StoredTable& table_;
  int64_t rowid_, version_;
};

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
      // A destructor must not throw, so a failed ROLLBACK is swallowed.
      try {
        db_.run("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void commit() override {
    if (done_) return;
    db_.run("COMMIT");
    // Set only once COMMIT succeeded: if COMMIT throws, the destructor still rolls back.
    done_ = true;
    // Only committed writes are reported, so the flush never waits on a read.
    if (flush_) flush_->wrote();
  }

  std::optional<Account> account(const std::string& id) override;
  void insertAccount(const Account& a) override;
  void deleteAccount(const std::string& id, int64_t now) override;
  bool accountWasDeleted(const std::string& id) override;

  std::optional<Device> device(const std::string& account, const std::string& id) override;
  std::vector<Device> devices(const std::string& account) override;
  void insertDevice(const std::string& account, const Device& d) override;
  void removeDevice(const std::string& account, const std::string& id, int64_t now) override;
  bool deviceWasUnlinked(const std::string& account, const std::string& id) override;
  void touchDevice(const std::string& account, const std::string& id, int64_t now) override;

  bool rememberSignature(const std::string& sig, int64_t now) override;

  void insertToken(const std::string& hash, const TokenRow& row) override;
  std::optional<TokenRow> token(const std::string& hash) override;
  void killDeviceTokens(const std::string& account, const std::string& device) override;
  void killAccountTokens(const std::string& account) override;

  int64_t currentKeyVersion(const std::string& account) override;
  std::vector<KeyEntry> keysFor(const std::string& account, const std::string& holder) override;
  void putKey(const std::string& account, const KeyEntry& e) override;

  std::optional<LinkRow> link(const std::string& session) override;
  void insertLink(const LinkRow& r) override;
  void approveLink(const std::string& session, const std::string& account, const std::string& keysJson) override;

  std::optional<std::string> recordTs(const std::string& account, const std::string& id) override;
  int64_t appendLog(const std::string& account, const LogRow& r) override;
  std::vector<int64_t> appendNewer(const std::string& account, const std::vector<LogRow>& rows) override;
  std::vector<LogRow> logAfter(const std::string& account, int64_t after, int64_t limit) override;

  void putFile(const std::string& account, const std::string& id, const ByteSource& bytes) override;
  StoredUsage stored(const std::string& account) override;
  std::shared_ptr<const ByteSource> file(const std::string& account, const std::string& id) override;

  int64_t bumpPacksMade(const std::string& account, int64_t day) override;
  void insertPack(const PackRow& p) override;
  std::optional<PackRow> pack(const std::string& id) override;
  std::vector<PackRow> packs(const std::string& account, int64_t now) override;
  void setPackBody(const std::string& id, const std::string& body) override;
  std::optional<std::string> packBody(const std::string& id) override;
  int64_t packFileCount(const std::string& id) override;
  bool hasPackFile(const std::string& id, const std::string& file) override;
  void putPackFile(const std::string& id, const std::string& file, const ByteSource& bytes) override;
  std::shared_ptr<const ByteSource> packFile(const std::string& id, const std::string& file) override;
  void deletePack(const std::string& id) override;

  void insertDrop(const DropRow& d, const std::vector<std::string>& recipients) override;
  std::optional<DropRow> drop(const std::string& id) override;
  std::vector<std::string> dropRecipients(const std::string& id, bool pendingOnly) override;
  void putChunk(const std::string& id, int64_t file, int64_t chunk, const ByteSource& bytes) override;
  int64_t chunkCount(const std::string& id) override;
  std::shared_ptr<const ByteSource> chunk(const std::string& id, int64_t file, int64_t chunk) override;
  void setDropReady(const std::string& id, const std::string& manifest, int64_t kv) override;
  std::vector<DropRow> dropsTo(const std::string& account, const std::string& device, int64_t now) override;
  std::vector<DropRow> dropsFrom(const std::string& account, const std::string& device, int64_t now) override;
  void markRecipientDone(const std::string& id, const std::string& device) override;
  void deleteDrop(const std::string& id) override;

  // Deletes expired rows across tables. Every older-than value arrives as a cutoff already worked
  // out by the caller, apart from now, which also sets the cutoff for the per-day pack counts.
  SweepResult sweep(int64_t now, int64_t tombstoneBefore, int64_t staleUploadBefore,
                    int64_t signaturesBefore, int64_t linksBefore) override;

 private:
  // Shared by appendLog (one row, onlyNewer false) and appendNewer; returns one position per row,
  // with 0 for a row skipped as not newer.
  std::vector<int64_t> append(const std::string& account, const std::vector<LogRow>& rows, bool onlyNewer);

  // Steps the given statement once and returns null when it found no row.
  std::shared_ptr<const ByteSource> storedValue(Stmt& s, const StoredTable& table);

  Db& db_;
  // Null for a read transaction.
  GroupFlush* flush_;  // for a write: told of its commit
  bool done_ = false;
};

}  // namespace lirra::sync::sqlite
