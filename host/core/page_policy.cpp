/*
 * Builds the content security policy for the program's pages. for_build gathers the connect
 * sources. header_value renders them together with a nonce. apply_policy stamps that nonce on
 * script and style tags and puts the policy in a meta element at the start of the head. make_nonce
 * supplies the random nonce, and the same value must go to both parts so that only the page's own
 * marked elements may run.
 */
#include "core/page_policy.h"

#include <sodium.h>

#include <array>

#include "app_config.h"

namespace lirra {

std::string websocket_origin(std::string_view http_origin) {
  if (http_origin.starts_with("https://")) return "wss://" + std::string(http_origin.substr(8));
  if (http_origin.starts_with("http://")) return "ws://" + std::string(http_origin.substr(7));
  return std::string(http_origin);
}

PagePolicy PagePolicy::for_build(int bridge_port, const std::optional<std::string>& chosen_sync_origin) {
  const std::string bridge = "ws://127.0.0.1:" + std::to_string(bridge_port);
  const std::string sync = config::kSyncOrigin;
  const std::string dev_server = std::string("ws://localhost:") + config::kDevServerPort;
  const std::string dev_sync_http = std::string("http://localhost:") + config::kDevSyncPort;
  const std::string dev_sync_ws = std::string("ws://localhost:") + config::kDevSyncPort;
  PagePolicy policy{{bridge, sync, websocket_origin(sync), dev_server, dev_sync_http, dev_sync_ws}};
  // The chosen origin is added only when it differs from the built-in one, so the same source is
  // not listed twice.
  if (chosen_sync_origin && *chosen_sync_origin != sync) {
    policy.connect_sources.push_back(*chosen_sync_origin);
    policy.connect_sources.push_back(websocket_origin(*chosen_sync_origin));
  }
  return policy;
}

std::string PagePolicy::header_value(std::string_view nonce) const {
  std::string policy =
      "default-src 'self'; img-src 'self' blob: data:; media-src 'self' blob: data:; "
      "style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self'";
  // Each source is appended after 'self', separated by a space, inside the connect-src directive.
  for (const auto& source : connect_sources) policy += " " + source;
  // 'wasm-unsafe-eval' lets pages compile WebAssembly (the file digest of
  // drops runs there, twice as fast as in script); it allows no eval of script.
  policy += "; script-src 'self' 'nonce-" + std::string(nonce) + "' 'wasm-unsafe-eval'";
  return policy;
}

std::string make_nonce() {
  std::array<unsigned char, 16> raw{};
  randombytes_buf(raw.data(), raw.size());
  // Sized by the library macro for 16 raw bytes, which includes room for the terminating null, so
  // text.data() is a complete C string.
  std::array<char, sodium_base64_ENCODED_LEN(16, sodium_base64_VARIANT_ORIGINAL)> text{};
  sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), sodium_base64_VARIANT_ORIGINAL);
  return text.data();
}

namespace {

void add_nonce_to_tags(std::string& html, std::string_view tag, std::string_view nonce) {
  const std::string open = "<" + std::string(tag);
  const std::string attribute = " nonce=\"" + std::string(nonce) + "\"";
  for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + open.size())) {
    const size_t after = at + open.size();
    // Only a tag name followed by a space or '>' counts, so "<scripts" or "<styles" is left alone;
    // the attribute is inserted right after the name.
    if (after < html.size() && (html[after] == ' ' || html[after] == '>')) html.insert(after, attribute);
  }
}

}  // namespace

std::string apply_policy(std::string_view html, const PagePolicy& policy, std::string_view nonce) {
  std::string page(html);
  add_nonce_to_tags(page, "script", nonce);
  add_nonce_to_tags(page, "style", nonce);
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy.header_value(nonce) + "\">";
  const size_t head = page.find("<head>");
  // 6 is the length of "<head>", so the meta lands just after the opening tag; a page without a
  // literal "<head>" gets it at the very start.
  if (head != std::string::npos)
    page.insert(head + 6, meta);
  else
    page.insert(0, meta);
  return page;
}

}  // namespace lirra
