// The PostgreSQL backend: several lirra-sync instances share one database.
// Same tables and transaction boundaries as the SQLite backend; what differs is
// how writers are kept apart. SQLite has one writer at a time; here concurrent
// requests run side by side, so the record log locks its account's row before it
// reads versions or hands out positions.
#include <cstring>
#include <functional>
#include <map>

#include "storage/pg_conn.hpp"
#include "storage/pg_schema.hpp"
#include "storage/storage.hpp"

namespace lirra::sync {
namespace {

using pg::Params;
using pg::Result;

Device readDevice(const Result& r, int i) {
  return Device{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.num(i, 5), r.num(i, 6)};
}

PackRow readPack(const Result& r, int i) {
  PackRow p;
  p.id = r.text(i, 0);
  p.account = r.text(i, 1);
  p.items = r.num(i, 2);
  p.media = r.num(i, 3) != 0;
  p.createdAt = r.num(i, 4);
  p.expiresAt = r.num(i, 5);
  p.ready = r.num(i, 6) != 0;
  return p;
}
#define PACK_COLS "id, account, items, media, created_at, expires_at, ready"

DropRow readDrop(const Result& r, int i) {
  DropRow d;
  d.id = r.text(i, 0);
  d.account = r.text(i, 1);
  d.sender = r.text(i, 2);
  d.filesJson = r.text(i, 3);
  d.bytes = r.num(i, 4);
  d.createdAt = r.num(i, 5);
  d.expiresAt = r.num(i, 6);
  d.ready = r.num(i, 7) != 0;
  d.manifest = r.text(i, 8);
  d.kv = r.num(i, 9);
  return d;
}
#define DROP_COLS "d.id, d.account, d.sender, d.files, d.bytes, d.created_at, d.expires_at, d.ready, d.manifest, d.kv"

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
std::shared_ptr<const ByteSource> storedValue(const Result& r, PgStored::Piece piece) {
  if (r.rows() == 0) return nullptr;
  return std::make_shared<PgStored>(std::move(piece), r.text(0, 0), static_cast<uint64_t>(r.num(0, 1)));
}

std::optional<std::string> firstText(const Result& r) {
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

  std::optional<Account> account(const std::string& id) override {
    auto r = run("SELECT id, verifier, recovery_seal, last_seq, compacted_seq, created_at FROM accounts "
                 "WHERE id=$1",
                 Params().text(id));
    if (r.rows() == 0) return std::nullopt;
    return Account{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.num(0, 3), r.num(0, 4), r.num(0, 5)};
  }
  void insertAccount(const Account& a) override {
    run("INSERT INTO accounts(id, verifier, recovery_seal, last_seq, compacted_seq, created_at) "
        "VALUES($1,$2,$3,0,0,$4)",
        Params().text(a.id).text(a.verifier).text(a.recoverySeal).num(a.createdAt));
  }
  void deleteAccount(const std::string& id, int64_t now) override {
    Params p;
    p.text(id);
    run("DELETE FROM pack_files WHERE pack IN (SELECT id FROM packs WHERE account=$1)", p);
    run("DELETE FROM packs WHERE account=$1", p);
    run("DELETE FROM pack_days WHERE account=$1", p);
    run("DELETE FROM drop_chunks WHERE drop_id IN (SELECT id FROM drops WHERE account=$1)", p);
    run("DELETE FROM drop_to WHERE drop_id IN (SELECT id FROM drops WHERE account=$1)", p);
    run("DELETE FROM drops WHERE account=$1", p);
    run("DELETE FROM files WHERE account=$1", p);
    run("DELETE FROM log WHERE account=$1", p);
    run("DELETE FROM keys WHERE account=$1", p);
    run("DELETE FROM links WHERE account=$1", p);
    run("DELETE FROM devices WHERE account=$1", p);
    run("DELETE FROM unlinked_devices WHERE account=$1", p);
    run("DELETE FROM accounts WHERE id=$1", p);
    run("INSERT INTO deleted_accounts(id, at) VALUES($1,$2) ON CONFLICT(id) DO UPDATE SET at=EXCLUDED.at",
        Params().text(id).num(now));
  }
  bool accountWasDeleted(const std::string& id) override {
    return run("SELECT 1 FROM deleted_accounts WHERE id=$1", Params().text(id)).rows() > 0;
  }

  std::optional<Device> device(const std::string& account, const std::string& id) override {
    auto r = run("SELECT id, name, platform, sign_key, seal_key, last_seen, created_at FROM devices "
                 "WHERE account=$1 AND id=$2",
                 Params().text(account).text(id));
    if (r.rows() == 0) return std::nullopt;
    return readDevice(r, 0);
  }
  std::vector<Device> devices(const std::string& account) override {
    auto r = run("SELECT id, name, platform, sign_key, seal_key, last_seen, created_at FROM devices "
                 "WHERE account=$1 ORDER BY created_at, id COLLATE \"C\"",
                 Params().text(account));
    std::vector<Device> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readDevice(r, i));
    return out;
  }
  void insertDevice(const std::string& account, const Device& d) override {
    run("INSERT INTO devices(account, id, name, platform, sign_key, seal_key, last_seen, created_at) "
        "VALUES($1,$2,$3,$4,$5,$6,$7,$8)",
        Params().text(account).text(d.id).text(d.name).text(d.platform).text(d.signKey).text(d.sealKey)
            .num(d.lastSeen).num(d.createdAt));
  }
  void removeDevice(const std::string& account, const std::string& id, int64_t now) override {
    Params p;
    p.text(account).text(id);
    run("DELETE FROM devices WHERE account=$1 AND id=$2", p);
    run("DELETE FROM keys WHERE account=$1 AND holder=$2", p);
    run("INSERT INTO unlinked_devices(account, id, at) VALUES($1,$2,$3) "
        "ON CONFLICT(account, id) DO UPDATE SET at=EXCLUDED.at",
        Params().text(account).text(id).num(now));
    // Drops waiting for it can no longer be fetched by anybody else.
    run("UPDATE drop_to SET done=1 WHERE device=$2 AND drop_id IN (SELECT id FROM drops WHERE account=$1)", p);
  }
  bool deviceWasUnlinked(const std::string& account, const std::string& id) override {
    return run("SELECT 1 FROM unlinked_devices WHERE account=$1 AND id=$2", Params().text(account).text(id))
               .rows() > 0;
  }
  void touchDevice(const std::string& account, const std::string& id, int64_t now) override {
    run("UPDATE devices SET last_seen=$1 WHERE account=$2 AND id=$3", Params().num(now).text(account).text(id));
  }

  bool rememberSignature(const std::string& sig, int64_t now) override {
    return run("INSERT INTO used_sigs(sig, at) VALUES($1,$2) ON CONFLICT(sig) DO NOTHING",
               Params().text(sig).num(now))
               .affected() == 1;
  }

  void insertToken(const std::string& hash, const TokenRow& row) override {
    run("INSERT INTO tokens(hash, account, device, expires, dead) VALUES($1,$2,$3,$4,'')",
        Params().text(hash).text(row.account).text(row.device).num(row.expires));
  }
  std::optional<TokenRow> token(const std::string& hash) override {
    auto r = run("SELECT t.account, t.device, t.expires, t.dead, a.stored_bytes, a.stored_objects FROM tokens t "
                 "LEFT JOIN accounts a ON a.id=t.account WHERE t.hash=$1",
                 Params().text(hash));
    if (r.rows() == 0) return std::nullopt;
    TokenRow row{r.text(0, 0), r.text(0, 1), r.num(0, 2), r.text(0, 3)};
    // A write request looks up its token and then what its account stores (to hold
    // the write to the quota): the second answer comes with the first.
    if (!r.null(0, 4)) storedWithToken_ = {row.account, {r.num(0, 4), r.num(0, 5)}};
    return row;
  }
  void killDeviceTokens(const std::string& account, const std::string& device) override {
    run("UPDATE tokens SET dead='unlinked' WHERE account=$1 AND device=$2 AND dead=''",
        Params().text(account).text(device));
  }
  void killAccountTokens(const std::string& account) override {
    run("UPDATE tokens SET dead='gone' WHERE account=$1", Params().text(account));
  }

  int64_t currentKeyVersion(const std::string& account) override {
    auto r = run("SELECT COALESCE(MAX(version), 0) FROM keys WHERE account=$1", Params().text(account));
    return r.num(0, 0);
  }
  std::vector<KeyEntry> keysFor(const std::string& account, const std::string& holder) override {
    auto r = run("SELECT version, holder, sealed FROM keys WHERE account=$1 AND holder=$2 ORDER BY version",
                 Params().text(account).text(holder));
    std::vector<KeyEntry> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.num(i, 0), r.text(i, 1), r.text(i, 2)});
    return out;
  }
  void putKey(const std::string& account, const KeyEntry& e) override {
    run("INSERT INTO keys(account, version, holder, sealed) VALUES($1,$2,$3,$4) "
        "ON CONFLICT(account, version, holder) DO UPDATE SET sealed=EXCLUDED.sealed",
        Params().text(account).num(e.version).text(e.holder).text(e.sealed));
  }

  std::optional<LinkRow> link(const std::string& session) override {
    auto r = run("SELECT session, device, state, expires, account, keys FROM links WHERE session=$1",
                 Params().text(session));
    if (r.rows() == 0) return std::nullopt;
    return LinkRow{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.num(0, 3), r.text(0, 4), r.text(0, 5)};
  }
  void insertLink(const LinkRow& l) override {
    run("INSERT INTO links(session, device, state, expires, account, keys) VALUES($1,$2,$3,$4,$5,$6)",
        Params().text(l.session).text(l.deviceJson).text(l.state).num(l.expires).text(l.account).text(l.keysJson));
  }
  void approveLink(const std::string& session, const std::string& account, const std::string& keysJson) override {
    run("UPDATE links SET state='approved', account=$1, keys=$2 WHERE session=$3",
        Params().text(account).text(keysJson).text(session));
  }

  std::optional<std::string> recordTs(const std::string& account, const std::string& id) override {
    return firstText(run("SELECT ts FROM log WHERE account=$1 AND id=$2", Params().text(account).text(id)));
  }
  int64_t appendLog(const std::string& account, const LogRow& row) override {
    auto seqs = store(account, {&row}, lockAccount(account) + 1);
    return seqs.back();
  }
  std::vector<int64_t> appendNewer(const std::string& account, const std::vector<LogRow>& rows) override {
    if (rows.empty()) return {};
    // Lock first: a version read before the lock could be overtaken by another
    // instance's push, and the positions must be handed out in commit order. The
    // two go in one round trip, still as two statements: the second one's view of
    // the log is taken once the lock is held.
    pg::BinaryArray ids(pg::BinaryArray::Of::text);
    for (const auto& r : rows) ids.add(r.id);
    Params lockParams, findParams;
    lockParams.text(account);
    findParams.text(account).array(ids);
    auto answers = runTogether({{kLockAccount, lockParams},
                                {"SELECT id, ts FROM log WHERE account=$1 AND id = ANY($2::text[])", findParams}});
    if (answers[0].rows() == 0) throw StorageError("account vanished");
    int64_t last = answers[0].num(0, 0);
    const auto& found = answers[1];
    std::map<std::string, std::string> newest;
    for (int i = 0; i < found.rows(); ++i) newest[found.text(i, 0)] = found.text(i, 1);
    std::vector<int64_t> seqs(rows.size(), 0);
    std::map<std::string, size_t> keep;  // record id -> the row of this push that stays
    for (size_t i = 0; i < rows.size(); ++i) {
      auto it = newest.find(rows[i].id);
      if (it != newest.end() && rows[i].ts <= it->second) continue;
      newest[rows[i].id] = rows[i].ts;
      seqs[i] = ++last;
      keep[rows[i].id] = i;
    }
    if (keep.empty()) return seqs;
    std::vector<std::pair<const LogRow*, int64_t>> kept;
    for (size_t i = 0; i < rows.size(); ++i)
      if (seqs[i] && keep[rows[i].id] == i) kept.push_back({&rows[i], seqs[i]});
    write(account, kept, last, found.rows() > 0);
    return seqs;
  }
  std::vector<LogRow> logAfter(const std::string& account, int64_t after, int64_t limit) override {
    auto r = run("SELECT seq, id, lane, ts, kv, body, deleted, expires_at, files, stored_at FROM log "
                 "WHERE account=$1 AND seq>$2 ORDER BY seq LIMIT $3",
                 Params().text(account).num(after).num(limit));
    std::vector<LogRow> out;
    out.reserve(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
      LogRow row;
      row.seq = r.num(i, 0);
      row.id = r.text(i, 1);
      row.lane = r.text(i, 2);
      row.ts = r.text(i, 3);
      row.kv = r.num(i, 4);
      row.body = r.text(i, 5);
      row.deleted = r.num(i, 6) != 0;
      if (!r.null(i, 7)) row.expiresAt = r.num(i, 7);
      row.filesJson = r.text(i, 8);
      row.storedAt = r.num(i, 9);
      out.push_back(std::move(row));
    }
    return out;
  }

  void putFile(const std::string& account, const std::string& id, const ByteSource& bytes) override {
    run("INSERT INTO files(account, id, data) VALUES($1,$2,$3) "
        "ON CONFLICT(account, id) DO UPDATE SET data=EXCLUDED.data",
        Params().text(account).text(id).bytes(bytes.whole()));
  }
  StoredUsage stored(const std::string& account) override {
    if (storedWithToken_ && storedWithToken_->first == account) {
      auto usage = storedWithToken_->second;
      storedWithToken_.reset();
      return usage;
    }
    auto r = run("SELECT stored_bytes, stored_objects FROM accounts WHERE id=$1", Params().text(account));
    if (r.rows() == 0) return {};
    return {r.num(0, 0), r.num(0, 1)};
  }
  std::shared_ptr<const ByteSource> file(const std::string& account, const std::string& id) override {
    return storedValue(
        run("SELECT xmin::text, length(data) FROM files WHERE account=$1 AND id=$2", Params().text(account).text(id)),
        [&db = db_, account, id](int64_t from, int64_t count, const std::string& version) {
          return db.run("SELECT substring(data FROM $3 FOR $4) FROM files WHERE account=$1 AND id=$2 AND xmin::text=$5",
                        Params().text(account).text(id).num(from).num(count).text(version));
        });
  }

  int64_t bumpPacksMade(const std::string& account, int64_t day) override {
    auto r = run("INSERT INTO pack_days(account, day, count) VALUES($1,$2,1) "
                 "ON CONFLICT(account, day) DO UPDATE SET count=pack_days.count+1 RETURNING count",
                 Params().text(account).num(day));
    return r.num(0, 0);
  }
  void insertPack(const PackRow& p) override {
    run("INSERT INTO packs(id, account, items, media, created_at, expires_at, ready) VALUES($1,$2,$3,$4,$5,$6,0)",
        Params().text(p.id).text(p.account).num(p.items).flag(p.media).num(p.createdAt).num(p.expiresAt));
  }
  std::optional<PackRow> pack(const std::string& id) override {
    auto r = run("SELECT " PACK_COLS " FROM packs WHERE id=$1", Params().text(id));
    if (r.rows() == 0) return std::nullopt;
    return readPack(r, 0);
  }
  std::vector<PackRow> packs(const std::string& account, int64_t now) override {
    auto r = run("SELECT " PACK_COLS " FROM packs WHERE account=$1 AND expires_at>$2 "
                 "ORDER BY created_at DESC, id COLLATE \"C\"",
                 Params().text(account).num(now));
    std::vector<PackRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readPack(r, i));
    return out;
  }
  void setPackBody(const std::string& id, const std::string& body) override {
    run("UPDATE packs SET body=$1, ready=1 WHERE id=$2", Params().bytes(body).text(id));
  }
  std::optional<std::string> packBody(const std::string& id) override {
    return firstText(run("SELECT body FROM packs WHERE id=$1 AND body IS NOT NULL", Params().text(id)));
  }
  int64_t packFileCount(const std::string& id) override {
    return run("SELECT COUNT(*) FROM pack_files WHERE pack=$1", Params().text(id)).num(0, 0);
  }
  bool hasPackFile(const std::string& id, const std::string& file) override {
    return run("SELECT 1 FROM pack_files WHERE pack=$1 AND file=$2", Params().text(id).text(file)).rows() > 0;
  }
  void putPackFile(const std::string& id, const std::string& file, const ByteSource& bytes) override {
    run("INSERT INTO pack_files(pack, file, data) VALUES($1,$2,$3) "
        "ON CONFLICT(pack, file) DO UPDATE SET data=EXCLUDED.data",
        Params().text(id).text(file).bytes(bytes.whole()));
  }
  std::shared_ptr<const ByteSource> packFile(const std::string& id, const std::string& file) override {
    return storedValue(
        run("SELECT xmin::text, length(data) FROM pack_files WHERE pack=$1 AND file=$2", Params().text(id).text(file)),
        [&db = db_, id, file](int64_t from, int64_t count, const std::string& version) {
          return db.run("SELECT substring(data FROM $3 FOR $4) FROM pack_files WHERE pack=$1 AND file=$2 "
                        "AND xmin::text=$5",
                        Params().text(id).text(file).num(from).num(count).text(version));
        });
  }
  void deletePack(const std::string& id) override {
    run("DELETE FROM pack_files WHERE pack=$1", Params().text(id));
    run("DELETE FROM packs WHERE id=$1", Params().text(id));
  }

  void insertDrop(const DropRow& d, const std::vector<std::string>& recipients) override {
    run("INSERT INTO drops(id, account, sender, files, bytes, created_at, expires_at, ready) "
        "VALUES($1,$2,$3,$4,$5,$6,$7,0)",
        Params().text(d.id).text(d.account).text(d.sender).text(d.filesJson).num(d.bytes).num(d.createdAt)
            .num(d.expiresAt));
    for (const auto& r : recipients)
      run("INSERT INTO drop_to(drop_id, device, done) VALUES($1,$2,0) ON CONFLICT DO NOTHING",
          Params().text(d.id).text(r));
  }
  std::optional<DropRow> drop(const std::string& id) override {
    auto r = run("SELECT " DROP_COLS " FROM drops d WHERE d.id=$1", Params().text(id));
    if (r.rows() == 0) return std::nullopt;
    return readDrop(r, 0);
  }
  std::vector<std::string> dropRecipients(const std::string& id, bool pendingOnly) override {
    auto r = run("SELECT device FROM drop_to WHERE drop_id=$1 AND ($2=0 OR done=0) ORDER BY device COLLATE \"C\"",
                 Params().text(id).flag(pendingOnly));
    std::vector<std::string> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
    return out;
  }
  void putChunk(const std::string& id, int64_t file, int64_t chunk, const ByteSource& bytes) override {
    run("INSERT INTO drop_chunks(drop_id, file, chunk, data) VALUES($1,$2,$3,$4) "
        "ON CONFLICT(drop_id, file, chunk) DO UPDATE SET data=EXCLUDED.data",
        Params().text(id).num(file).num(chunk).bytes(bytes.whole()));
  }
  int64_t chunkCount(const std::string& id) override {
    return run("SELECT COUNT(*) FROM drop_chunks WHERE drop_id=$1", Params().text(id)).num(0, 0);
  }
  std::shared_ptr<const ByteSource> chunk(const std::string& id, int64_t file, int64_t chunk) override {
    return storedValue(
        run("SELECT xmin::text, length(data) FROM drop_chunks WHERE drop_id=$1 AND file=$2 AND chunk=$3",
            Params().text(id).num(file).num(chunk)),
        [&db = db_, id, file, chunk](int64_t from, int64_t count, const std::string& version) {
          return db.run("SELECT substring(data FROM $4 FOR $5) FROM drop_chunks "
                        "WHERE drop_id=$1 AND file=$2 AND chunk=$3 AND xmin::text=$6",
                        Params().text(id).num(file).num(chunk).num(from).num(count).text(version));
        });
  }
  void setDropReady(const std::string& id, const std::string& manifest, int64_t kv) override {
    run("UPDATE drops SET ready=1, manifest=$1, kv=$2 WHERE id=$3", Params().text(manifest).num(kv).text(id));
  }
  std::vector<DropRow> dropsTo(const std::string& account, const std::string& device, int64_t now) override {
    auto r = run("SELECT " DROP_COLS " FROM drops d JOIN drop_to t ON t.drop_id=d.id "
                 "WHERE d.account=$1 AND t.device=$2 AND t.done=0 AND d.ready=1 AND d.expires_at>$3 "
                 "ORDER BY d.created_at, d.id COLLATE \"C\"",
                 Params().text(account).text(device).num(now));
    std::vector<DropRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readDrop(r, i));
    return out;
  }
  std::vector<DropRow> dropsFrom(const std::string& account, const std::string& device, int64_t now) override {
    auto r = run("SELECT " DROP_COLS " FROM drops d WHERE d.account=$1 AND d.sender=$2 AND d.expires_at>$3 "
                 "ORDER BY d.created_at, d.id COLLATE \"C\"",
                 Params().text(account).text(device).num(now));
    std::vector<DropRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readDrop(r, i));
    return out;
  }
  void markRecipientDone(const std::string& id, const std::string& device) override {
    run("UPDATE drop_to SET done=1 WHERE drop_id=$1 AND device=$2", Params().text(id).text(device));
  }
  void deleteDrop(const std::string& id) override {
    run("DELETE FROM drop_chunks WHERE drop_id=$1", Params().text(id));
    run("DELETE FROM drop_to WHERE drop_id=$1", Params().text(id));
    run("DELETE FROM drops WHERE id=$1", Params().text(id));
  }

  SweepResult sweep(int64_t now, int64_t tombstoneBefore, int64_t staleUploadBefore, int64_t signaturesBefore,
                    int64_t linksBefore) override {
    SweepResult r;
    // Remember, per account, the highest position compacted away, so that a
    // cursor from before it is told to read the whole log again.
    run("UPDATE accounts a SET compacted_seq = GREATEST(a.compacted_seq, c.top) FROM "
        "(SELECT account, MAX(seq) AS top FROM log WHERE deleted=1 AND stored_at<$1 GROUP BY account) c "
        "WHERE c.account=a.id",
        Params().num(tombstoneBefore));
    r.tombstones = run("DELETE FROM log WHERE deleted=1 AND stored_at<$1", Params().num(tombstoneBefore)).affected();
    r.tokens = run("DELETE FROM tokens WHERE expires<=$1", Params().num(now)).affected();
    // Kept one lifetime past the deadline, so a device polling late still sees its approval.
    r.links = run("DELETE FROM links WHERE expires<=$1", Params().num(linksBefore)).affected();
    run("DELETE FROM pack_files WHERE pack IN (SELECT id FROM packs WHERE expires_at<=$1)", Params().num(now));
    r.packs = run("DELETE FROM packs WHERE expires_at<=$1", Params().num(now)).affected();
    run("DELETE FROM pack_days WHERE day < $1", Params().num(now / 86400000 - 1));
    Params stale;
    stale.num(now).num(staleUploadBefore);
    run("DELETE FROM drop_chunks WHERE drop_id IN "
        "(SELECT id FROM drops WHERE expires_at<=$1 OR (ready=0 AND created_at<$2))",
        stale);
    run("DELETE FROM drop_to WHERE drop_id IN "
        "(SELECT id FROM drops WHERE expires_at<=$1 OR (ready=0 AND created_at<$2))",
        stale);
    r.drops = run("DELETE FROM drops WHERE expires_at<=$1 OR (ready=0 AND created_at<$2)", stale).affected();
    run("DELETE FROM used_sigs WHERE at<$1", Params().num(signaturesBefore));
    return r;
  }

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

// Flushes the database's log up to now, on a connection of the flush thread's own:
// when anything is still unflushed, a one-row write of this connection's commits
// (with the server's own synchronous_commit) and that flushes everything before it,
// every request's commit and those of other instances alike.
class PgFlush {
 public:
  explicit PgFlush(const std::string& url) : db_(url) {}
  void operator()() {
    static const char* const kFlush =
        "INSERT INTO flush_marks(pid, n) SELECT pg_backend_pid(), 1 "
        "WHERE pg_current_wal_insert_lsn() > pg_current_wal_flush_lsn() "
        "ON CONFLICT (pid) DO UPDATE SET n = flush_marks.n + 1";
    db_.withReconnect([this] { db_.run(kFlush); });
  }

 private:
  pg::Conn db_;
};

class PgStorage final : public Storage {
 public:
  explicit PgStorage(const std::string& url)
      : db_(url), flush_([conn = std::make_shared<PgFlush>(url)] { (*conn)(); }) {
    pg::migrate(db_);
  }
  ~PgStorage() override { flush_.stop(); }
  void whenDurable(std::function<void(bool)> then) override { flush_.whenDurable(std::move(then)); }
  void startFlushing(GroupFlush::Post post) override { flush_.start(std::move(post)); }
  void stopFlushing() override { flush_.stop(); }
  std::unique_ptr<Tx> begin(bool write) override { return open(write ? PgTx::Mode::write : PgTx::Mode::read); }
  std::unique_ptr<Tx> beginSingleRead() override {
    if (!db_.ensure()) throw StorageError("the database is not reachable", true);
    return std::make_unique<PgTx>(db_, PgTx::Mode::singleRead);
  }

 private:
  std::unique_ptr<Tx> open(PgTx::Mode mode) {
    std::unique_ptr<Tx> tx;
    db_.withReconnect([&] { tx = std::make_unique<PgTx>(db_, mode, &flush_); });
    return tx;
  }

  pg::Conn db_;
  GroupFlush flush_;
};

}  // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& url) { return std::make_unique<PgStorage>(url); }

}  // namespace lirra::sync
