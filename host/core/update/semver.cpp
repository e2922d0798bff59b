/*
 * Parses semantic-version text into a SemVer and orders two of them. parse_semver strips build
 * metadata after the first "+", then the pre-release after the first "-" of what is left, and then
 * needs exactly three numeric core parts; any malformed piece fails the whole parse.
 * compare_semver ranks by major, minor and patch, then by pre-release identifiers, and never looks
 * at build.
 */
#include "core/update/semver.h"

#include <charconv>

namespace lirra::update {

namespace {

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// A numeric part: digits, no leading zero (so "01" is no version).
std::optional<unsigned long long> number(std::string_view text) {
  // A leading zero is refused, and from_chars reports overflow, so a core number past the unsigned
  // long long range also yields nullopt.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Always yields at least one part: "" gives one empty part and "a..b" an empty middle one, which
// is_identifier then refuses.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

int compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = is_digits(a), b_num = is_digits(b);
  if (a_num && b_num) {
    // Pre-release numbers have already passed number(), so they have no leading zeros; the shorter
    // is smaller ("9" before "10"), and equal lengths compare as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  // Numeric identifiers rank below alphanumeric ones.
  if (a_num != b_num) return a_num ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // "+" is cut off first, so a "-" inside build metadata ("1.0.0+a-b") is never taken for a
  // pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    const auto build = text.substr(plus + 1);
    for (auto part : split(build, '.'))
      if (!is_identifier(part)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      // A purely numeric identifier with a leading zero ("1.0.0-01") is refused; "0a" passes as
      // alphanumeric.
      if (!is_identifier(part) || (is_digits(part) && !number(part))) return std::nullopt;
      version.pre.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A pre-release ranks below the release it leads to.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (const int order = compare_identifier(a.pre[i], b.pre[i]); order != 0) return order;
  // With equal leading identifiers, more identifiers rank higher: "1.0.0-alpha" is older than
  // "1.0.0-alpha.1".
  if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
  return 0;
}

}  // namespace lirra::update
