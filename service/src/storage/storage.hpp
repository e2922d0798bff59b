#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/bytes.hpp"
#include "storage/group_flush.hpp"

namespace lirra::sync {

// What the handlers need from storage, in the service's own terms. A backend
// (SQLite here; PostgreSQL could follow) implements Storage and Tx; handlers see
// nothing else, and every request runs inside exactly one Tx.

struct Account {
  std::string id;
  std::string verifier;      // base64url SHA-256 of the recovery proof
  std::string recoverySeal;  // base64url X25519 public key of the recovery holder
  int64_t lastSeq = 0;       // highest log position handed out
  int64_t compactedSeq = 0;  // highest position of a tombstone that was compacted away
  int64_t createdAt = 0;
};

struct Device {
  std::string id, name, platform, signKey, sealKey;
  int64_t lastSeen = 0;
  int64_t createdAt = 0;
};

struct KeyEntry {
  int64_t version = 0;
  std::string holder;  // a device id, or "recovery"
  std::string sealed;
};

struct TokenRow {
  std::string account, device;
  int64_t expires = 0;
  std::string dead;  // "" live; "unlinked" or "gone" once its device or account was removed
};

struct LinkRow {
  std::string session;
  std::string deviceJson;  // the waiting device object, exactly as sent
  std::string state;       // "waiting" or "approved"
  int64_t expires = 0;
  std::string account;
  std::string keysJson;  // key entries handed over on approval, exactly as sent
};

struct LogRow {
  int64_t seq = 0;
  std::string id, lane, ts;
  int64_t kv = 0;
  std::string body;  // empty for a deletion
  bool deleted = false;
  std::optional<int64_t> expiresAt;
  std::string filesJson;  // "" when absent
  int64_t storedAt = 0;
};

struct PackRow {
  std::string id, account;
  int64_t items = 0;
  bool media = false;
  int64_t createdAt = 0, expiresAt = 0;
  bool ready = false;
};

struct DropRow {
  std::string id, account, sender;
  std::string filesJson;  // [{size, chunks}] as given
  int64_t bytes = 0;
  int64_t createdAt = 0, expiresAt = 0;
  bool ready = false;
  std::string manifest;
  int64_t kv = 0;
};

// What one account keeps on the service, held to its quota.
struct StoredUsage {
  int64_t bytes = 0;    // record bodies, files, share links and their pictures, drops (their announced size)
  int64_t objects = 0;  // records (deletions too, while kept), files, share links, their pictures, drops
};

class Tx {
 public:
  virtual ~Tx() = default;
  virtual void commit() = 0;  // without it the transaction rolls back

  // accounts
  virtual std::optional<Account> account(const std::string& id) = 0;
  virtual void insertAccount(const Account& a) = 0;
  virtual void deleteAccount(const std::string& id, int64_t now) = 0;  // and everything it owns
  virtual bool accountWasDeleted(const std::string& id) = 0;

  // devices
  virtual std::optional<Device> device(const std::string& account, const std::string& id) = 0;
  virtual std::vector<Device> devices(const std::string& account) = 0;
  virtual void insertDevice(const std::string& account, const Device& d) = 0;
  virtual void removeDevice(const std::string& account, const std::string& id, int64_t now) = 0;
  virtual bool deviceWasUnlinked(const std::string& account, const std::string& id) = 0;
  virtual void touchDevice(const std::string& account, const std::string& id, int64_t now) = 0;

  // signed requests seen recently (so a captured request cannot be played again)
  virtual bool rememberSignature(const std::string& sig, int64_t now) = 0;  // false when seen before

  // session tokens (only their hashes are stored)
  virtual void insertToken(const std::string& hash, const TokenRow& row) = 0;
  virtual std::optional<TokenRow> token(const std::string& hash) = 0;
  virtual void killDeviceTokens(const std::string& account, const std::string& device) = 0;
  virtual void killAccountTokens(const std::string& account) = 0;

  // vault key entries
  virtual int64_t currentKeyVersion(const std::string& account) = 0;
  virtual std::vector<KeyEntry> keysFor(const std::string& account, const std::string& holder) = 0;
  virtual void putKey(const std::string& account, const KeyEntry& e) = 0;

  // link sessions
  virtual std::optional<LinkRow> link(const std::string& session) = 0;
  virtual void insertLink(const LinkRow& row) = 0;
  virtual void approveLink(const std::string& session, const std::string& account, const std::string& keysJson) = 0;

  // record log: one row per record id, its newest version
  virtual std::optional<std::string> recordTs(const std::string& account, const std::string& id) = 0;
  virtual int64_t appendLog(const std::string& account, const LogRow& row) = 0;  // answers the new seq
  // A whole push at once: each row is stored when it is newer than the record's
  // stored version (and than an earlier row of the same push). Answers, per row,
  // the seq it was given, or 0 when it was not newer. Positions are handed out
  // one by one without gaps, even when several instances push for one account.
  virtual std::vector<int64_t> appendNewer(const std::string& account, const std::vector<LogRow>& rows);
  virtual std::vector<LogRow> logAfter(const std::string& account, int64_t after, int64_t limit) = 0;

  // totals of what an account stores, kept up to date by every write and removal
  virtual StoredUsage stored(const std::string& account) = 0;

  // Synced files, share-link pictures and drop chunks run up to tens of MiB, so they
  // are never held whole. They are stored from a ByteSource (a large upload is mapped
  // from its spool file, not read onto the heap). A read answers where the value is
  // (null when there is none); its bytes are read later, a piece at a time as the
  // client takes them, each piece in a short read of its own, so a slow client holds
  // no transaction. Once the value is replaced or removed, reading the rest fails
  // instead of mixing two versions.

  // synced files
  virtual void putFile(const std::string& account, const std::string& id, const ByteSource& bytes) = 0;
  virtual std::shared_ptr<const ByteSource> file(const std::string& account, const std::string& id) = 0;

  // share-link packs
  virtual int64_t bumpPacksMade(const std::string& account, int64_t day) = 0;  // answers the new count
  virtual void insertPack(const PackRow& p) = 0;
  virtual std::optional<PackRow> pack(const std::string& id) = 0;
  virtual std::vector<PackRow> packs(const std::string& account, int64_t now) = 0;
  virtual void setPackBody(const std::string& id, const std::string& body) = 0;
  virtual std::optional<std::string> packBody(const std::string& id) = 0;
  virtual int64_t packFileCount(const std::string& id) = 0;
  virtual bool hasPackFile(const std::string& id, const std::string& file) = 0;
  virtual void putPackFile(const std::string& id, const std::string& file, const ByteSource& bytes) = 0;
  virtual std::shared_ptr<const ByteSource> packFile(const std::string& id, const std::string& file) = 0;
  virtual void deletePack(const std::string& id) = 0;

  // file drops
  virtual void insertDrop(const DropRow& d, const std::vector<std::string>& recipients) = 0;
  virtual std::optional<DropRow> drop(const std::string& id) = 0;
  virtual std::vector<std::string> dropRecipients(const std::string& id, bool pendingOnly) = 0;
  virtual void putChunk(const std::string& id, int64_t file, int64_t chunk, const ByteSource& bytes) = 0;
  virtual int64_t chunkCount(const std::string& id) = 0;
  virtual std::shared_ptr<const ByteSource> chunk(const std::string& id, int64_t file, int64_t chunk) = 0;
  virtual void setDropReady(const std::string& id, const std::string& manifest, int64_t kv) = 0;
  virtual std::vector<DropRow> dropsTo(const std::string& account, const std::string& device, int64_t now) = 0;
  virtual std::vector<DropRow> dropsFrom(const std::string& account, const std::string& device, int64_t now) = 0;
  virtual void markRecipientDone(const std::string& id, const std::string& device) = 0;
  virtual void deleteDrop(const std::string& id) = 0;

  // housekeeping
  struct SweepResult {
    int64_t tombstones = 0, tokens = 0, links = 0, packs = 0, drops = 0;
  };
  virtual SweepResult sweep(int64_t now, int64_t tombstoneBefore, int64_t staleUploadBefore,
                            int64_t signaturesBefore, int64_t linksBefore) = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // A write transaction takes the write lock at once, so two writers never race.
  virtual std::unique_ptr<Tx> begin(bool write) = 0;
  // For a single read that need agree with nothing else (a token looked up before a
  // request is let in): a backend may skip the transaction and its round trips.
  virtual std::unique_ptr<Tx> beginSingleRead() { return begin(false); }

  // Commits reach the disk in groups (GroupFlush): an answer goes out only once
  // `then(durable)` has run, which is once everything committed before the call is
  // flushed (at once when nothing waits). `durable` false: the flush failed.
  virtual void whenDurable(std::function<void(bool)> then) { then(true); }
  // Flushes move to a thread of their own; `post` runs the waiters' calls on the
  // I/O thread. Stopped before that thread ends. Until started, a wait flushes inline.
  virtual void startFlushing(GroupFlush::Post) {}
  virtual void stopFlushing() {}
};

// Opens (creating when missing) the SQLite database in `dataDir`.
std::unique_ptr<Storage> openSqliteStorage(const std::string& dataDir);
// Connects to a PostgreSQL database (postgresql://…) and brings its tables up to date.
std::unique_ptr<Storage> openPostgresStorage(const std::string& url);
// PostgreSQL when `db` is an address, else SQLite in `dataDir`.
std::unique_ptr<Storage> openStorage(const std::string& db, const std::string& dataDir);

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
  StorageError(const std::string& what, bool machineFault) : std::runtime_error(what), machine(machineFault) {}
  // The machine's fault, not the request's or the code's: disk full, I/O error,
  // read-only or locked database. Clients are told to come back later (503).
  bool machine = false;
};

}  // namespace lirra::sync
