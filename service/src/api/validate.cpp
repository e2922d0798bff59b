/*
 * Readers that check one field of a parsed JSON request body and either return its value or throw
 * ApiError 400 through badRequest, so a handler can read field after field and the first bad one
 * ends the request. str carries the shared presence, type and length checks that tokenField and
 * keyField build on. deviceObject and keyEntry chain these readers and rebuild an object holding
 * only the checked fields.
 */
#include "api/validate.hpp"

#include "auth/crypto.hpp"

namespace lirra::sync {

// Never returns; the code defaults to "bad-request".
void badRequest(const std::string& message, const std::string& code) { throw ApiError{400, code, message}; }

const json& field(const json& obj, const char* name) {
  if (!obj.is_object()) badRequest("Expected a JSON object");
  auto it = obj.find(name);
  // A field set to null counts as missing.
  if (it == obj.end() || it->is_null()) badRequest(std::string("Missing field ") + name);
  return *it;
}

// maxChars is compared with the byte length of the UTF-8 text, not a count of characters.
std::string str(const json& obj, const char* name, size_t maxChars) {
  const auto& v = field(obj, name);
  if (!v.is_string()) badRequest(std::string("Field ") + name + " must be text");
  const auto& s = v.get_ref<const std::string&>();
  if (s.empty()) badRequest(std::string("Field ") + name + " must not be empty");
  if (s.size() > maxChars) badRequest(std::string("Field ") + name + " is too long");
  return s;
}

std::string tokenField(const json& obj, const char* name, size_t min, size_t max) {
  // str has already refused empty and over-long text, so isToken adds the lower bound and the
  // alphabet.
  auto s = str(obj, name, max);
  if (!isToken(s, min, max))
    badRequest(std::string("Field ") + name + " must be " + std::to_string(min) + " to " + std::to_string(max) +
               " base64url characters");
  return s;
}

std::string keyField(const json& obj, const char* name) {
  // The 64-character bound comes before decoding; 32 bytes encode to 43 unpadded characters.
  auto s = str(obj, name, 64);
  if (!isKey(s, 32)) badRequest(std::string("Field ") + name + " must be a 32-byte key in base64url");
  return s;
}

int64_t integer(const json& obj, const char* name, int64_t min, int64_t max) {
  const auto& v = field(obj, name);
  if (!v.is_number_integer()) badRequest(std::string("Field ") + name + " must be a whole number");
  // An unsigned value above INT64_MAX does not fit in n, so the original unsigned value is checked
  // on its own before the range.
  auto n = v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    badRequest(std::string("Field ") + name + " is out of range");
  if (n < min || n > max) badRequest(std::string("Field ") + name + " is out of range");
  return n;
}

bool optionalBool(const json& obj, const char* name) {
  auto it = obj.find(name);
  // Absent or null reads as false; any other type than a boolean is refused.
  if (it == obj.end() || it->is_null()) return false;
  if (!it->is_boolean()) badRequest(std::string("Field ") + name + " must be true or false");
  return it->get<bool>();
}

json deviceObject(const json& obj, const char* name) {
  const auto& d = field(obj, name);
  if (!d.is_object()) badRequest(std::string("Field ") + name + " must be a device object");
  // A braced list runs its elements left to right, so the first bad field in the order id, name,
  // platform, signKey, sealKey is the one reported, and any other field of the input is dropped.
  return json{{"id", tokenField(d, "id", 8, 64)},
              {"name", str(d, "name", 200)},
              {"platform", str(d, "platform", 32)},
              {"signKey", keyField(d, "signKey")},
              {"sealKey", keyField(d, "sealKey")}};
}

json keyEntry(const json& e, size_t index) {
  // The index names the entry in the message, so a client can find it in its array.
  if (!e.is_object()) badRequest("Key entry " + std::to_string(index) + " must be an object");
  return json{{"version", integer(e, "version", 1, 1000000)},
              {"holder", tokenField(e, "holder", 1, 64)},
              {"sealed", tokenField(e, "sealed", 1, 1024)}};
}

int64_t parseQueryInt(const std::string& text, const char* name, int64_t min, int64_t max) {
  // At most 18 digits keeps v * 10 inside int64_t. Signs and spaces are refused, while leading
  // zeros are accepted: "007" reads as 7.
  if (text.empty() || text.size() > 18) badRequest(std::string("Parameter ") + name + " must be a whole number");
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') badRequest(std::string("Parameter ") + name + " must be a whole number");
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) badRequest(std::string("Parameter ") + name + " is out of range");
  return v;
}

}  // namespace lirra::sync
