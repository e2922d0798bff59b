#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "storage/group_flush.hpp"
#include "storage/pg/conn.hpp"
#include "storage/storage.hpp"

namespace lirra::sync::pg {

// A stored value read a piece at a time after its request is answered: each piece
// is one statement (a transaction of its own) that finds the row only while it holds
// the version the download began with (xmin changes with every update of a row).
class PgStored final : public StoredSource {
 public:
  using Piece = std::function<Result(int64_t from, int64_t count, const std::string& version)>;
  PgStored(Piece piece, std::string version, uint64_t size)
      : StoredSource(size), piece_(std::move(piece)), version_(std::move(version)) {}
  void read(uint64_t offset, char* out, size_t n) const override {
    auto r = piece_(static_cast<int64_t>(offset) + 1, static_cast<int64_t>(n), version_);
    if (r.rows() == 0 || r.null(0, 0) || r.view(0, 0).size() != n)
      throw StorageError("database: the value changed while it was read");
    std::memcpy(out, r.view(0, 0).data(), n);
  }

 private:
  Piece piece_;
  std::string version_;
};

// The value a `SELECT xmin::text, length(data)` found; null when none.
inline std::shared_ptr<const ByteSource> storedValue(const Result& r, PgStored::Piece piece) {
  if (r.rows() == 0) return nullptr;
  return std::make_shared<PgStored>(std::move(piece), r.text(0, 0), static_cast<uint64_t>(r.num(0, 1)));
}

inline std::optional<std::string> firstText(const Result& r) {
  if (r.rows() == 0 || r.null(0, 0)) return std::nullopt;
  return r.text(0, 0);
}

class PgTx final : public Tx {
 public:
  enum class Mode { write, read, singleRead };
  PgTx(pg::Conn& db, Mode mode, GroupFlush* flush = nullptr) : db_(db), flush_(flush), done_(mode == Mode::singleRead) {
    // Readers see one consistent moment (a pull's rows and its seq agree);
    // writers see each other's commits statement by statement and take row locks.
    // A single read is a transaction of its own already. The BEGIN goes with the
    // first statement, saving a round trip per request.
    if (mode != Mode::singleRead)
      db_.beginWithNext(mode == Mode::write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  }
  ~PgTx() override {
    if (!done_ && !db_.dropUnstarted()) {
      PQclear(PQexec(db_.raw(), "ROLLBACK"));
      if (flush_) flush_->wrote();  // what it read may be another's unflushed commit
    }
  }
  // The commit does not wait for the disk (the group flush does, before any answer
  // goes out), so the next request can run meanwhile. Set for this transaction alone.
  void commit() override {
    if (!done_ && !db_.dropUnstarted()) {
      if (pending_) {
        const Params none;
        runTogether({{"SET LOCAL synchronous_commit = off", none}, {"COMMIT", none}});  // with the push's rows
      } else {
        db_.exec("SET LOCAL synchronous_commit = off; COMMIT");
      }
      // Reads count too: another request's (or instance's) commit they saw may not
      // be on the disk yet, and a client must not be shown what a crash takes back.
      if (flush_) flush_->wrote();
    }
    done_ = true;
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
  void insertLink(const LinkRow& l) override;
  void approveLink(const std::string& session, const std::string& account, const std::string& keysJson) override;

  std::optional<std::string> recordTs(const std::string& account, const std::string& id) override;
  int64_t appendLog(const std::string& account, const LogRow& row) override;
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

  SweepResult sweep(int64_t now, int64_t tombstoneBefore, int64_t staleUploadBefore, int64_t signaturesBefore,
                    int64_t linksBefore) override;

 private:
  // Takes the account's row lock (held to the end of the transaction) and answers
  // the last position handed out.
  static constexpr const char* kLockAccount = "SELECT last_seq FROM accounts WHERE id=$1 FOR UPDATE";
  int64_t lockAccount(const std::string& account) {
    auto r = run(kLockAccount, Params().text(account));
    if (r.rows() == 0) throw StorageError("account vanished");
    return r.num(0, 0);
  }
  std::vector<int64_t> store(const std::string& account, std::vector<const LogRow*> rows, int64_t first) {
    std::vector<std::pair<const LogRow*, int64_t>> kept;
    std::vector<int64_t> seqs;
    for (auto* r : rows) {
      seqs.push_back(first);
      kept.push_back({r, first++});
    }
    write(account, kept, seqs.back(), true);
    return seqs;
  }
  // One statement for the whole push: the rows replace older versions of their
  // records in place, and the account's counter moves to `last`. When none of them
  // has a stored version (`replacing` false: the log was looked at under the
  // account's lock, which every writer of it holds) they are plainly inserted,
  // sparing the server a look for a conflict per row. Nothing waits for
  // its answer, so it is sent with the transaction's next statement (the look at
  // the account's stored totals, or the commit): a round trip less per push. A
  // failure of it fails that statement, and so the request, just the same.
  void write(const std::string& account, const std::vector<std::pair<const LogRow*, int64_t>>& rows, int64_t last,
             bool replacing) {
    auto w = std::make_unique<PendingWrite>(replacing ? kReplaceRows : kInsertRows, account);
    size_t bodyBytes = 0;
    for (const auto& [r, s] : rows) bodyBytes += r->body.size() + 4;
    w->body.reserve(bodyBytes);
    for (const auto& [r, s] : rows) {
      w->seq.add(s);
      w->id.add(r->id);
      w->lane.add(r->lane);
      w->ts.add(r->ts);
      w->kv.add(r->kv);
      w->body.add(r->body);
      w->deleted.add(static_cast<int64_t>(r->deleted));
      if (r->expiresAt)
        w->expires.add(*r->expiresAt);
      else
        w->expires.addNull();
      w->files.add(r->filesJson);
      w->stored.add(r->storedAt);
    }
    w->params.text(w->account).num(last).array(w->seq).array(w->id).array(w->lane).array(w->ts).array(w->kv)
        .array(w->body).array(w->deleted).array(w->expires).array(w->files).array(w->stored);
    sendWithNext(std::move(w));
  }
  // A write held back to go with the next statement; its parameters point into it.
  struct PendingWrite {
    PendingWrite(const char* statement, std::string a) : sql(statement), account(std::move(a)) {}
    PendingWrite(const PendingWrite&) = delete;
    const char* sql;
    std::string account;
    pg::BinaryArray seq{pg::BinaryArray::Of::int8}, id{pg::BinaryArray::Of::text}, lane{pg::BinaryArray::Of::text},
        ts{pg::BinaryArray::Of::text}, kv{pg::BinaryArray::Of::int8}, body{pg::BinaryArray::Of::text},
        deleted{pg::BinaryArray::Of::int2}, expires{pg::BinaryArray::Of::int8}, files{pg::BinaryArray::Of::text},
        stored{pg::BinaryArray::Of::int8};
    Params params;
  };
#define LIRRA_INSERT_ROWS                                                                                      \
  "WITH counter AS (UPDATE accounts SET last_seq=$2 WHERE id=$1) "                                             \
  "INSERT INTO log(account, seq, id, lane, ts, kv, body, deleted, expires_at, files, stored_at) "              \
  "SELECT $1, * FROM unnest($3::bigint[], $4::text[], $5::text[], $6::text[], $7::bigint[], $8::text[], "      \
  "$9::smallint[], $10::bigint[], $11::text[], $12::bigint[])"
  static constexpr const char* kInsertRows = LIRRA_INSERT_ROWS;
  static constexpr const char* kReplaceRows = LIRRA_INSERT_ROWS
      " ON CONFLICT(account, id) DO UPDATE SET seq=EXCLUDED.seq, lane=EXCLUDED.lane, ts=EXCLUDED.ts, "
      "kv=EXCLUDED.kv, body=EXCLUDED.body, deleted=EXCLUDED.deleted, expires_at=EXCLUDED.expires_at, "
      "files=EXCLUDED.files, stored_at=EXCLUDED.stored_at";
#undef LIRRA_INSERT_ROWS
  void sendWithNext(std::unique_ptr<PendingWrite> w) {
    sendPending();  // never two held back: the older one goes first
    pending_ = std::move(w);
  }
  void sendPending() {
    if (pending_) run(nullptr);
  }

  // Every statement of the transaction goes through these two, with a held-back
  // write ahead of it in the same round trip. (`sql` null: only the held-back write.)
  Result run(const char* sql, const Params& p = Params()) {
    if (!pending_) {
      storedWithToken_.reset();
      return db_.run(sql, p);
    }
    if (!sql) return std::move(runTogether({})[0]);
    return std::move(runTogether({{sql, p}})[0]);
  }
  // Answers the statements' results (not the held-back write's).
  std::vector<Result> runTogether(const std::vector<pg::Conn::Statement>& statements) {
    storedWithToken_.reset();
    auto write = std::move(pending_);
    if (!write) return db_.runTogether(statements);
    std::vector<pg::Conn::Statement> all{{write->sql, write->params}};
    for (const auto& st : statements) all.push_back(st);
    auto results = db_.runTogether(all);
    if (statements.empty()) return results;
    std::vector<Result> out;
    for (size_t i = 1; i < results.size(); ++i) out.push_back(std::move(results[i]));
    return out;
  }

  pg::Conn& db_;
  GroupFlush* flush_;
  bool done_;
  std::unique_ptr<PendingWrite> pending_;
  std::optional<std::pair<std::string, StoredUsage>> storedWithToken_;
};

}  // namespace lirra::sync::pg
