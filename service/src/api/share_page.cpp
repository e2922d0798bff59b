#include "api/share_page.hpp"

namespace lirra::sync {
namespace {

const EmbeddedFile* findFile(std::string_view name) {
  for (const auto& f : sharePageFiles())
    if (f.name == name) return &f;
  return nullptr;
}

std::string originOf(const std::string& url) {
  auto scheme = url.find("://");
  auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return url.substr(0, slash);
}

// The page runs only its own script and style, talks only to its service,
// shows pictures it opened itself (blob:) and never sends a referrer: the
// link's key lives in the address's fragment.
std::string policy(const std::string& publicUrl) {
  std::string connect = "'self'";
  if (!publicUrl.empty()) connect += " " + originOf(publicUrl);
  return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; connect-src " + connect +
         "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

void pageHeaders(Response& res, const std::string& publicUrl, const char* cache) {
  res.headers.push_back({"Cache-Control", cache});
  res.headers.push_back({"Content-Security-Policy", policy(publicUrl)});
  res.headers.push_back({"Referrer-Policy", "no-referrer"});
  res.headers.push_back({"X-Content-Type-Options", "nosniff"});
  res.headers.push_back({"X-Frame-Options", "DENY"});
  res.headers.push_back({"Cross-Origin-Opener-Policy", "same-origin"});
}

}  // namespace

SharePage::SharePage(std::string publicUrl) : publicUrl_(std::move(publicUrl)) {
  while (!publicUrl_.empty() && publicUrl_.back() == '/') publicUrl_.pop_back();
  if (const auto* page = findFile("index.html")) {
    html_ = std::string(page->bytes);
    const std::string mark = "%LIRRA_API%";
    if (auto at = html_.find(mark); at != std::string::npos) html_.replace(at, mark.size(), publicUrl_);
  }
}

bool SharePage::isPagePath(const std::string& path) { return path == "/p" || path == "/p/" || path.rfind("/p/", 0) == 0; }

Response SharePage::answer(const std::string& method, const std::string& path) const {
  if (method != "GET") {
    auto res = Response::error(405, "bad-method", "That method is not allowed here");
    res.headers.push_back({"Allow", "GET"});
    return res;
  }
  Response res;
  if (path == "/p" || path == "/p/") {
    if (html_.empty()) return Response::error(404, "not-found", "The share page is not part of this build");
    res.contentType = "text/html; charset=utf-8";
    res.body = html_;
    // The page is small and names its script by content: always asked again.
    pageHeaders(res, publicUrl_, "no-cache");
    return res;
  }
  static const std::pair<const char*, const char*> assets[] = {
      {"/p/share.js", "text/javascript; charset=utf-8"},
      {"/p/share.css", "text/css; charset=utf-8"},
      {"/p/icon.svg", "image/svg+xml"},
  };
  for (const auto& [address, type] : assets) {
    if (path != address) continue;
    const auto* file = findFile(std::string_view(address).substr(3));
    if (!file) break;
    res.contentType = type;
    res.body = std::string(file->bytes);
    // Addressed with the content's hash by the page, so a day's caching is safe.
    pageHeaders(res, publicUrl_, "public, max-age=86400");
    return res;
  }
  return Response::error(404, "not-found", "No such address");
}

}  // namespace lirra::sync
