#pragma once
#include <cstdint>
#include <string>

#include "api/http_types.hpp"
#include "storage/storage.hpp"

namespace lirra::sync {

// The disk is full, failing or locked: a 503 to come back later; anything else a 500.
Response storageFailure(const StorageError& e);
// A 429 that says when to try again.
Response tooMany(int64_t waitMs, const std::string& message);

}  // namespace lirra::sync
