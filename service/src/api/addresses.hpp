#pragma once
#include <string>
#include <vector>

#include "api/http_types.hpp"

namespace lirra::sync {

// One percent-decoded segment of an address; a 400 for a broken escape.
std::string pathSegment(const std::string& s);
// The raw segments of an address, without the leading and a trailing slash.
std::vector<std::string> splitPath(const std::string& path);
// The segments of an address after "/v1", each percent-decoded: a 404 for an
// address outside the API, a 400 for a broken escape.
std::vector<std::string> apiSegments(const std::string& path);
// The session token of an `Authorization: Bearer` header; empty when none.
std::string bearer(const Request& req);

}  // namespace lirra::sync
