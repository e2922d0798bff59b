#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirra {

// The content security policy every page of the program runs under: its own
// files, pictures and sounds from blobs and data, and network access only to
// the bridge's loopback channel and the sync service.
struct PagePolicy {
  std::vector<std::string> connect_sources;  // after 'self'

  // Sources for this build: the bridge's byte channel on `bridge_port`, the
  // built-in sync service origin (HTTP(S) and its WebSocket form), the
  // development server and development sync service ports, and the sync server
  // the user chose, when there is one (its origin and WebSocket form).
  static PagePolicy for_build(int bridge_port, const std::optional<std::string>& chosen_sync_origin = std::nullopt);

  std::string header_value(std::string_view nonce) const;
};

// A fresh random nonce, base64 text.
std::string make_nonce();

// Puts the policy first in the page's head (the web view cannot send response
// headers for the program's own scheme) and marks its script and style
// elements with the nonce.
std::string apply_policy(std::string_view html, const PagePolicy& policy, std::string_view nonce);

// "https://host:port" → "wss://host:port"; "http://…" → "ws://…".
std::string websocket_origin(std::string_view http_origin);

}  // namespace lirra
