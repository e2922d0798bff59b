#pragma once
// The service as a fuzz target meets it: the route table on a temporary
// SQLite store, made once per process, with a fixed clock.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "api/api.hpp"
#include "api/hub.hpp"
#include "auth/crypto.hpp"
#include "storage/storage.hpp"

namespace lirra::sync::fuzz {

struct World {
  std::string dir;
  std::unique_ptr<Storage> storage;
  Hub hub;
  std::unique_ptr<Api> api;

  World() {
    char pattern[] = "/tmp/lirra-sync-fuzz-XXXXXX";
    dir = mkdtemp(pattern);
    if (!cryptoInit()) std::abort();
    storage = openSqliteStorage(dir);
    api = std::make_unique<Api>(*storage, Limits{}, hub, [] { return int64_t{1767225600000}; });
  }
  ~World() { std::filesystem::remove_all(dir); }
};

inline World& world() {
  static World w;
  return w;
}

}  // namespace lirra::sync::fuzz
