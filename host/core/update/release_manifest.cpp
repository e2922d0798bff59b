/*
 * Reads a JSON update manifest into a Release, and turns a Release into JSON and back for storage.
 * parse_release_manifest checks the version, the optional notes and pub_date, then picks the
 * installer entry by trying the platform_keys order. It then requires a non-empty url and
 * signature and an HTTPS address. Each check stops at the first problem and answers a short fault
 * sentence. release_to_json writes every field, using null for a missing optional, and
 * release_from_json reads that shape back without validating it.
 */
#include "core/update/release_manifest.h"

namespace lirra::update {

namespace {

using Fault = std::string;

// Reads an optional string key; a value of another type is a fault.
std::variant<std::optional<std::string>, Fault> optional_string(const Json& object, const char* key) {
  // Missing and null count the same: both give an empty optional, so a manifest may write "notes":
  // null.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return Fault(std::string("`") + key + "` is not a string");
  return std::optional<std::string>(it->get<std::string>());
}

// The bounds are checked first, so `value` can read the same range without a check of its own.
bool digits(std::string_view text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Relies on `digits` having accepted this range first; with at most four digits the result cannot
// overflow.
int value(std::string_view text, std::size_t from, std::size_t count) {
  int result = 0;
  for (std::size_t i = from; i < from + count; ++i) result = result * 10 + (text[i] - '0');
  return result;
}

// Gregorian leap years: divisible by 4, except century years not divisible by 400, so 1900 has a
// 28-day February and 2000 a 29-day one. `month` must be 1 to 12; is_rfc3339 checks that before it
// calls.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Where the installer comes from: the entry for this platform when the
// manifest lists platforms, else its top-level `url` and `signature`.
std::variant<const Json*, Fault> installer_entry(const Json& manifest, const std::vector<std::string>& keys) {
  // An absent or null `platforms` means one installer described at the top level.
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || platforms->is_null()) return &manifest;
  if (!platforms->is_object()) return Fault("`platforms` is not an object");
  // Keys are tried in order and the first one present wins; a present key whose value is not an
  // object is a fault, not a reason to try the next key.
  for (const auto& key : keys) {
    auto entry = platforms->find(key);
    if (entry == platforms->end()) continue;
    if (!entry->is_object()) return Fault("the entry " + key + " is not an object");
    return &*entry;
  }
  return Fault("no installer for this platform");
}

}  // namespace

// Most specific first: os "linux", arch "x86_64" and kinds {"deb"} give "linux-x86_64-deb" and
// then "linux-x86_64", so an entry for that kind is preferred to the general one.
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       const std::vector<std::string>& kinds) {
  const std::string base = std::string(os) + "-" + std::string(arch);
  std::vector<std::string> keys;
  for (const auto& kind : kinds) keys.push_back(base + "-" + kind);
  keys.push_back(base);
  return keys;
}

bool is_rfc3339(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  if (t.size() < 20 || !digits(t, 0, 4) || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2))
    return false;
  // The separator may be 'T' or 't'. The length test above (at least 20 characters, the shortest
  // valid form) makes every fixed index up to 19 safe to read.
  if (t[10] != 'T' && t[10] != 't') return false;
  if (!digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' || !digits(t, 17, 2)) return false;
  const int year = value(t, 0, 4), month = value(t, 5, 2), day = value(t, 8, 2);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  // Seconds may reach 60 to allow a leap second; hours and minutes keep their usual limits.
  if (value(t, 11, 2) > 23 || value(t, 14, 2) > 59 || value(t, 17, 2) > 60) return false;
  std::size_t at = 19;
  // A fraction needs at least one digit and may have any number of them.
  if (t[at] == '.') {
    const std::size_t start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == start) return false;
  }
  // The rest must be exactly the zone: 'Z' or 'z', or a sign followed by HH:MM. An empty rest
  // fails the size test.
  const auto zone = t.substr(at);
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':' &&
         digits(zone, 4, 2) && value(zone, 1, 2) <= 23 && value(zone, 4, 2) <= 59;
}

std::variant<Release, std::string> parse_release_manifest(std::string_view body, const std::vector<std::string>& keys) {
  // Parsed without exceptions: invalid JSON comes back as a discarded value.
  const Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded()) return Fault("the manifest is not JSON");
  if (!manifest.is_object()) return Fault("the manifest is not an object");

  Release release;
  auto version = manifest.find("version");
  if (version == manifest.end() || !version->is_string()) return Fault("the manifest has no version");
  release.version = version->get<std::string>();
  // The version text must also pass parse_semver, and it is kept exactly as given.
  if (!parse_semver(release.version)) return Fault("the version " + release.version + " is not a semantic version");

  auto notes = optional_string(manifest, "notes");
  if (auto* fault = std::get_if<Fault>(&notes)) return *fault;
  release.notes = std::get<0>(notes);
  auto pub_date = optional_string(manifest, "pub_date");
  if (auto* fault = std::get_if<Fault>(&pub_date)) return *fault;
  release.pub_date = std::get<0>(pub_date);
  // pub_date is checked only when it is present.
  if (release.pub_date && !is_rfc3339(*release.pub_date)) return Fault("`pub_date` is no RFC 3339 time");

  auto entry = installer_entry(manifest, keys);
  if (auto* fault = std::get_if<Fault>(&entry)) return *fault;
  const Json& installer = *std::get<const Json*>(entry);
  auto url = optional_string(installer, "url");
  if (auto* fault = std::get_if<Fault>(&url)) return *fault;
  auto signature = optional_string(installer, "signature");
  if (auto* fault = std::get_if<Fault>(&signature)) return *fault;
  // For url and signature, a missing, null or empty value is refused alike.
  if (!std::get<0>(url) || std::get<0>(url)->empty()) return Fault("no installer address");
  if (!std::get<0>(signature) || std::get<0>(signature)->empty()) return Fault("no signature");
  release.url = *std::get<0>(url);
  release.signature = *std::get<0>(signature);
  // The signature already guards the contents; plain HTTP would still let a
  // listener see which version is fetched and feed old signed releases.
  if (release.url.rfind("https://", 0) != 0) return Fault("the installer address is not HTTPS");
  return release;
}

// Writes all five keys every time, with null where an optional is absent, so the stored shape
// never varies.
Json release_to_json(const Release& release) {
  Json json = Json::object();
  json["version"] = release.version;
  json["url"] = release.url;
  json["signature"] = release.signature;
  json["notes"] = release.notes ? Json(*release.notes) : Json(nullptr);
  json["pub_date"] = release.pub_date ? Json(*release.pub_date) : Json(nullptr);
  return json;
}

// Reverses release_to_json without its checks: a missing key gives an empty string, and notes or
// pub_date are kept only when they are strings, so a stored null comes back as an empty optional.
Release release_from_json(const Json& json) {
  Release release;
  release.version = json.value("version", "");
  release.url = json.value("url", "");
  release.signature = json.value("signature", "");
  if (json.contains("notes") && json["notes"].is_string()) release.notes = json["notes"].get<std::string>();
  if (json.contains("pub_date") && json["pub_date"].is_string()) release.pub_date = json["pub_date"].get<std::string>();
  return release;
}

}  // namespace lirra::update
