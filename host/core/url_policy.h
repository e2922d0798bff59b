#pragma once
#include <string>
#include <string_view>

namespace lirra {

inline constexpr const char* kOnlyOwnPages = "Lirra only opens its own pages";

// The two address prefixes the program hands to the system: its web site and
// mail to support. Compared byte for byte, so "HTTPS://…" or the site without
// its trailing slash are refused.
struct UrlPolicy {
  std::string site_prefix;   // "https://" + domain + "/"
  std::string mail_prefix;   // "mailto:" + support address

  static UrlPolicy from_build();
  bool allows(std::string_view url) const;
};

}  // namespace lirra
