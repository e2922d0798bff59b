#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "storage/sqlite/tx.hpp"

namespace lirra::sync {
namespace sqlite {
namespace {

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
}  // namespace sqlite

std::unique_ptr<Storage> openSqliteStorage(const std::string& dataDir) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) throw StorageError("cannot create " + dataDir + ": " + ec.message());
  return std::make_unique<sqlite::SqliteStorage>((std::filesystem::path(dataDir) / "lirra-sync.db").string());
}

}  // namespace lirra::sync
