#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "api/http_types.hpp"

namespace lirra::sync {

// One file of the public share page, built by the web build and embedded
// into the service at its own build time (share_page_files.cpp, generated).
struct EmbeddedFile {
  std::string_view name;  // "index.html", "share.js", "share.css", "icon.svg"
  std::string_view bytes;
};
const std::vector<EmbeddedFile>& sharePageFiles();

// The page that opens a share link in any browser, served at /p with its
// script, style sheet and icon at /p/share.js, /p/share.css and /p/icon.svg. A self-hosted
// service gives working links with nothing else to deploy.
class SharePage {
 public:
  // `publicUrl`: where browsers reach this service's API (behind a proxy);
  // empty when the page may find it beside itself.
  explicit SharePage(std::string publicUrl = {});

  static bool isPagePath(const std::string& path);
  Response answer(const std::string& method, const std::string& path) const;

 private:
  std::string publicUrl_;
  std::string html_;  // the page with the API address filled in
};

}  // namespace lirra::sync
