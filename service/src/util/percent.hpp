#pragma once
// Percent-escapes in request targets, decoded in one place for paths and
// query values alike.
#include <optional>
#include <string>
#include <string_view>

namespace lirra::sync {

enum class BrokenEscape {
  Refuse,  // a path with a broken escape names nothing: the request is refused
  Keep,    // a query value keeps a broken escape as it stands, as browsers do
};

inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded text, or nothing when `broken` is Refuse and an escape is broken.
inline std::optional<std::string> percentDecode(std::string_view s, BrokenEscape broken) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    const int hi = i + 2 < s.size() ? hexDigitValue(s[i + 1]) : -1;
    const int lo = i + 2 < s.size() ? hexDigitValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      if (broken == BrokenEscape::Refuse) return std::nullopt;
      out += s[i];
      continue;
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace lirra::sync
