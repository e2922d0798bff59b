// Any request a client sends: method, path, query, bearer token and body go
// through the whole route table on a real (temporary) SQLite store. A refusal
// is fine; a crash or an "internal" 500 is a finding: bad input must get a
// 4xx that says what was wrong.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "api/api.hpp"
#include "auth/crypto.hpp"

using namespace lirra::sync;

namespace {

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

World& world() {
  static World w;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Request req;
  req.method = in.PickValueInArray({"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"});
  req.path = "/v1/" + in.ConsumeRandomLengthString(200);
  if (in.ConsumeBool()) req.query[in.ConsumeRandomLengthString(20)] = in.ConsumeRandomLengthString(40);
  if (in.ConsumeBool()) req.headers["authorization"] = "Bearer " + in.ConsumeRandomLengthString(80);
  req.headers["content-type"] = "application/json";
  req.body = in.ConsumeRemainingBytesAsString();
  const Response res = world().api->handle(req);
  if (res.status >= 500) std::abort();
  return 0;
}
