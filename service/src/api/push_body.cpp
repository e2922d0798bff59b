#include "api/push_body.hpp"

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "api/validate.hpp"
#include "auth/crypto.hpp"

namespace lirra::sync {
namespace {

namespace dom = simdjson::dom;

// Bodies up to this size reuse one parser and its buffers; a larger one gets its
// own, so the service does not keep megabytes allocated after one large push.
constexpr size_t kSharedParserBytes = 1 << 20;

dom::parser& sharedParser() {
  static dom::parser parser;  // the service handles one request at a time
  return parser;
}

// Hybrid clock stamps: 13 digits of wall time, 4 base-36 digits of counter, device id.
// Fixed widths make text order the time order, which is what decides between versions.
bool isClockStamp(std::string_view ts) {
  if (ts.size() < 20 || ts.size() > 200) return false;
  for (size_t i = 0; i < 13; ++i)
    if (ts[i] < '0' || ts[i] > '9') return false;
  if (ts[13] != '-' || ts[18] != '-') return false;
  for (size_t i = 14; i < 18; ++i) {
    char c = ts[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  for (size_t i = 19; i < ts.size(); ++i)
    if (static_cast<unsigned char>(ts[i]) < 0x20) return false;
  return true;
}

// The field readers of validate.hpp, on simdjson elements, with the same messages.
std::optional<dom::element> optionalField(dom::object obj, const char* name) {
  dom::element v;
  if (obj.at_key(name).get(v) || v.is_null()) return std::nullopt;
  return v;
}

dom::element field(dom::object obj, const char* name) {
  auto v = optionalField(obj, name);
  if (!v) badRequest(std::string("Missing field ") + name);
  return *v;
}

std::string_view str(dom::object obj, const char* name, size_t maxChars) {
  std::string_view s;
  if (field(obj, name).get_string().get(s)) badRequest(std::string("Field ") + name + " must be text");
  if (s.empty()) badRequest(std::string("Field ") + name + " must not be empty");
  if (s.size() > maxChars) badRequest(std::string("Field ") + name + " is too long");
  return s;
}

int64_t integer(dom::element v, const char* name, int64_t min, int64_t max) {
  auto type = v.type();
  if (type == dom::element_type::UINT64) badRequest(std::string("Field ") + name + " is out of range");
  if (type != dom::element_type::INT64) badRequest(std::string("Field ") + name + " must be a whole number");
  int64_t n = v.get_int64().value_unsafe();
  if (n < min || n > max) badRequest(std::string("Field ") + name + " is out of range");
  return n;
}

bool optionalBool(dom::object obj, const char* name) {
  auto v = optionalField(obj, name);
  if (!v) return false;
  bool b = false;
  if (v->get_bool().get(b)) badRequest(std::string("Field ") + name + " must be true or false");
  return b;
}

// The fields of one envelope, in the order their faults are reported.
void readFields(dom::object e, LogRow& r, const Limits& limits) {
  r.id = str(e, "id", 200);
  r.lane = str(e, "lane", 16);
  r.ts = str(e, "ts", 200);
  r.kv = integer(field(e, "kv"), "kv", 1, 1000000);
  r.deleted = optionalBool(e, "deleted");
  if (r.deleted) return;
  std::string_view body;
  if (field(e, "body").get_string().get(body)) badRequest("body must be text");
  if (static_cast<int64_t>(body.size()) > limits.bodyChars)
    badRequest("body is longer than " + std::to_string(limits.bodyChars) + " characters");
  if (!isToken(body, 1, body.size() + 1)) badRequest("body must be base64url");
  r.body.assign(body);
  if (auto at = optionalField(e, "expiresAt")) r.expiresAt = integer(*at, "expiresAt", 0, INT64_MAX / 2);
  if (auto files = optionalField(e, "files")) {
    dom::array list;
    if (files->get_array().get(list) || list.size() > 16) badRequest("files must be a short list of file ids");
    // Kept as the canonical JSON text of the list, as every other stored list is.
    auto ids = nlohmann::json::array();
    for (dom::element x : list) {
      std::string_view id;
      if (x.get_string().get(id) || id.size() > 200) badRequest("files must be a list of file ids");
      ids.push_back(std::string(id));
    }
    r.filesJson = ids.dump();
  }
}

LogRow readEnvelope(dom::element element, size_t i, const Limits& limits, int64_t now) {
  auto where = [i] { return "Envelope " + std::to_string(i) + ": "; };
  dom::object e;
  if (element.get_object().get(e)) badRequest(where() + "must be an object", "bad-envelope");
  LogRow r;
  try {
    readFields(e, r, limits);
  } catch (const ApiError& err) {
    badRequest(where() + err.message, "bad-envelope");
  }
  for (char c : r.id)
    if (static_cast<unsigned char>(c) < 0x20) badRequest(where() + "id has control characters", "bad-envelope");
  if (r.lane != "library" && r.lane != "history" && r.lane != "settings")
    badRequest(where() + "lane must be library, history or settings", "bad-envelope");
  if (!isClockStamp(r.ts)) badRequest(where() + "ts is not a clock stamp", "bad-envelope");
  r.storedAt = now;
  return r;
}

}  // namespace

std::vector<LogRow> readPushBody(const std::string& body, const Limits& limits, int64_t now) {
  std::optional<dom::parser> own;
  dom::parser& parser = body.size() <= kSharedParserBytes ? sharedParser() : own.emplace();
  dom::element doc;
  if (parser.parse(body).get(doc)) throw ApiError{400, "bad-json", "The request body is not valid JSON"};
  dom::object root;
  if (doc.get_object().get(root)) throw ApiError{400, "bad-json", "The request body must be a JSON object"};
  dom::array list;
  if (field(root, "envelopes").get_array().get(list)) badRequest("Field envelopes must be a list");
  size_t count = list.size();
  if (static_cast<int64_t>(count) > limits.push)
    throw ApiError{413, "too-many", "At most " + std::to_string(limits.push) + " envelopes per push"};
  std::vector<LogRow> rows;
  rows.reserve(count);
  size_t i = 0;
  for (dom::element e : list) rows.push_back(readEnvelope(e, i++, limits, now));
  return rows;
}

}  // namespace lirra::sync
