#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "api/http_types.hpp"

namespace lirra::sync {

// Field readers for request bodies: each throws ApiError 400 with a message that
// names the field, so a client learns exactly what was wrong.
using json = nlohmann::json;

[[noreturn]] void badRequest(const std::string& message, const std::string& code = "bad-request");
const json& field(const json& obj, const char* name);  // present, or 400
std::string str(const json& obj, const char* name, size_t maxChars);
std::string tokenField(const json& obj, const char* name, size_t min, size_t max);
std::string keyField(const json& obj, const char* name);  // base64url of 32 bytes
int64_t integer(const json& obj, const char* name, int64_t min, int64_t max);
bool optionalBool(const json& obj, const char* name);

// A device object {id, name, platform, signKey, sealKey}, checked and rebuilt
// with only those fields.
json deviceObject(const json& obj, const char* name);
// A key entry {version, holder, sealed}, checked and rebuilt.
json keyEntry(const json& entry, size_t index);

int64_t parseQueryInt(const std::string& text, const char* name, int64_t min, int64_t max);

}  // namespace lirra::sync
