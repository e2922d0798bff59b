#pragma once
#include <string>
#include <vector>

#include "config/config.hpp"
#include "storage/storage.hpp"

namespace lirra::sync {

// Reads the body of a push (POST /log, {"envelopes": [...]}) into log rows, checked
// field by field: ApiError 400 (bad-json, bad-request or bad-envelope, naming the
// envelope and field) or 413 for too many envelopes.
//
// Pushes are most of what the service takes in, up to ~10 MB each, nearly all of it
// envelope bodies: they are read with simdjson straight into the rows, without a
// general JSON document in between.
std::vector<LogRow> readPushBody(const std::string& body, const Limits& limits, int64_t now);

}  // namespace lirra::sync
