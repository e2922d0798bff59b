// lirra-sync: the sync service for Lirra devices.
#include <csignal>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <malloc.h>

#include "api/api.hpp"
#include "auth/crypto.hpp"
#include "config/config.hpp"
#include "fanout/fanout.hpp"
#include "server/server.hpp"
#include "storage/spool.hpp"
#include "storage/storage.hpp"

int main(int argc, char** argv) {
  using namespace lirra::sync;
  std::signal(SIGPIPE, SIG_IGN);
  // A file size limit (ulimit -f) reached by the database is the machine's fault like
  // a full disk: the write fails and the client is told to come back, the service lives.
  std::signal(SIGXFSZ, SIG_IGN);
  // Bodies of up to 25 MiB come and go all day. Served from mmap, each one costs
  // thousands of fresh page faults; kept on the heap, the same memory is reused.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  Config config;
  bool help = false;
  if (auto err = parseConfig(argc, argv, config, help)) {
    std::cerr << "lirra-sync: " << *err << "\n\n" << usage();
    return 2;
  }
  if (help) {
    std::cout << usage();
    return 0;
  }
  if (!cryptoInit()) {
    std::cerr << "lirra-sync: libsodium failed to start\n";
    return 1;
  }
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Fanout> fanout;  // only with a shared database: other instances may hold sockets
  std::unique_ptr<Throttle> throttle;  // likewise: other instances count the same limits
  try {
    storage = openStorage(config.db, config.dataDir);
    if (!config.db.empty()) {
      fanout = openPostgresFanout(config.db);
      throttle = postgresThrottle(config.db);
    }
  } catch (const std::exception& e) {
    std::cerr << "lirra-sync: " << e.what() << "\n";
    return 1;
  }
  // Large uploads and downloads wait in unnamed files in the data folder (on disk,
  // where /tmp may be memory); with PostgreSQL the folder holds nothing else.
  std::error_code dirError;
  std::filesystem::create_directories(config.dataDir, dirError);
  if (!dirError)
    Spool::setFolder(config.dataDir);
  else
    std::cerr << "lirra-sync: cannot use " << config.dataDir << " (" << dirError.message()
              << "); large transfers wait in the system's temporary folder\n";
  Hub hub;
  hub.setFanout(fanout.get());
  Api api(*storage, config.limits, hub, [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }, std::move(throttle));
  api.setPublicUrl(config.publicUrl);
  api.setInfo(serviceInfoFrom(config));
  return runServer(config, api, fanout.get());
}
