#include "api/answers.hpp"

#include <iostream>

namespace lirra::sync {

// The disk is full, failing or locked: nothing the client did, so it is told to come
// back (devices keep their changes and retry) instead of seeing a service fault.
Response storageFailure(const StorageError& e) {
  std::cerr << "storage: " << e.what() << std::endl;
  if (!e.machine) return Response::error(500, "internal", "The service failed. Try again.");
  auto res = Response::error(503, "unavailable", "The service cannot store anything right now. Try again later.");
  res.headers.push_back({"Retry-After", "30"});
  return res;
}

Response tooMany(int64_t waitMs, const std::string& message) {
  auto res = Response::error(429, "slow-down", message);
  res.headers.push_back({"Retry-After", std::to_string((waitMs + 999) / 1000)});
  return res;
}

}  // namespace lirra::sync
