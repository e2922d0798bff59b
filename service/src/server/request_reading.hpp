#pragma once
// How a request that Beast has read becomes the handlers' Request: one place
// for the live sessions and the fuzz target that feeds them raw bytes.
#include <utility>  // Boost 1.74 asio/awaitable.hpp uses std::exchange without it under C++20
#include <boost/beast/http.hpp>
#include <cctype>
#include <string>
#include <string_view>

#include "api/http_types.hpp"
#include "util/percent.hpp"

namespace lirra::sync {

// A query keeps a broken escape as it stands, as browsers do.
inline std::string queryDecode(std::string_view s) { return *percentDecode(s, BrokenEscape::Keep); }

// The path of a request target: everything before the query. A fragment never
// belongs in a request; one sent anyway (it may hold a share link's key) is
// dropped with the query, so no handler or log line ever sees it.
inline std::string targetPath(std::string_view target) { return std::string(target.substr(0, target.find_first_of("?#"))); }

// Method, path, query (the first of repeated keys, escapes decoded) and
// headers (names in lower case) of a request header; the body is the caller's.
template <class Fields>
Request requestOfHeader(const boost::beast::http::header<true, Fields>& head, const std::string& remote) {
  Request r;
  r.method = std::string(head.method_string());
  r.remote = remote;
  std::string_view target(head.target().data(), head.target().size());
  r.path = targetPath(target);
  if (auto q = target.find('?'); q != std::string_view::npos) {
    std::string_view qs = target.substr(q + 1);
    while (!qs.empty()) {
      auto amp = qs.find('&');
      auto part = qs.substr(0, amp);
      auto eq = part.find('=');
      std::string key = queryDecode(part.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : queryDecode(part.substr(eq + 1));
      if (!key.empty() && !r.query.count(key)) r.query[key] = value;
      if (amp == std::string_view::npos) break;
      qs.remove_prefix(amp + 1);
    }
  }
  for (const auto& f : head) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[name] = std::string(f.value());
  }
  return r;
}

}  // namespace lirra::sync
