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
#include "fuzz_world.hpp"

using namespace lirra::sync;
using lirra::sync::fuzz::world;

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
