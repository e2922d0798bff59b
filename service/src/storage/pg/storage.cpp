// The PostgreSQL backend: several lirra-sync instances share one database.
// Same tables and transaction boundaries as the SQLite backend; what differs is
// how writers are kept apart. SQLite has one writer at a time; here concurrent
// requests run side by side, so the record log locks its account's row before it
// reads versions or hands out positions.
#include "storage/pg/tx.hpp"
#include "storage/pg/schema.hpp"

namespace lirra::sync {
namespace pg {
namespace {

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
}  // namespace pg

std::unique_ptr<Storage> openPostgresStorage(const std::string& url) { return std::make_unique<pg::PgStorage>(url); }

}  // namespace lirra::sync
