/*
 * Checks and stores the user's chosen sync server. read_sync_server trims the typed text and
 * splits it into scheme, authority and path. It checks each piece against a narrow character set,
 * and only then applies the HTTPS rule, which allows plain HTTP just for hosts that
 * is_loopback_host accepts. chosen_sync_origin and server_check_page run that reader again on the
 * text they are given instead of trusting it. The command handler validates before it touches
 * State, so a refused address changes neither the preferences nor prefs.json.
 */
#include "core/sync_server.h"

#include <algorithm>
#include <cctype>

#include "core/prefs_file.h"

namespace lirra {

namespace {

// Lower-cases each byte so that scheme and host compare and store without regard to case, while
// the path keeps the case it was typed in.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Empty text fails, so every piece checked with it (host, port, each IPv4 part, a non-empty path)
// must hold at least one character.
bool all_of(std::string_view text, bool (*allowed)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

// Host characters are letters, digits, dots and hyphens only, so a user name ('@'), query ('?'),
// fragment ('#') or space in the authority is refused.
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }
bool ipv6_char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
// '?' and '#' are not among these characters, which is how a query or fragment after the first
// slash is refused.
bool path_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '~' || c == '-' || c == '/';
}

}  // namespace

// Accepts "localhost", "[::1]" and dotted 127.x.y.z, ignoring case; no other spelling of loopback
// is recognised.
bool is_loopback_host(std::string_view host) {
  const std::string name = lower(host);
  if (name == "localhost" || name == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal numbers.
  if (!name.starts_with("127.")) return false;
  int parts = 0;
  for (size_t at = 0; at <= name.size();) {
    const size_t end = std::min(name.find('.', at), name.size());
    const std::string_view part = std::string_view(name).substr(at, end - at);
    // The digit and length checks come before stoi, so stoi only ever sees one to three digits.
    if (!all_of(part, digit) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    ++parts;
    at = end + 1;
  }
  return parts == 4;
}

std::variant<SyncServerAddress, std::string> read_sync_server(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // Text without "://" is refused before anything else, so a bare host such as "example.org" is
  // not taken as an address.
  const size_t colon = text.find("://");
  if (colon == std::string_view::npos) return std::string(kNotAWebAddress);
  const std::string scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 3);
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (!path.empty() && !all_of(path, path_char)) return std::string(kNotAWebAddress);

  std::string_view host = authority, port;
  // Bracketed IPv6: the host keeps its brackets, so "[::1]" can match is_loopback_host. Anything
  // after ']' must be ':' followed by a non-empty port.
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || !all_of(authority.substr(1, close - 1), ipv6_char))
      return std::string(kNotAWebAddress);
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::string(kNotAWebAddress);
    if (!after.empty()) port = after.substr(1);
    if (!after.empty() && port.empty()) return std::string(kNotAWebAddress);
  } else {
    // Otherwise the first colon separates host from port; a second colon ends up in the port and
    // fails the digit check.
    const size_t port_at = authority.find(':');
    if (port_at != std::string_view::npos) {
      host = authority.substr(0, port_at);
      port = authority.substr(port_at + 1);
      if (port.empty()) return std::string(kNotAWebAddress);
    }
    if (!all_of(host, name_char)) return std::string(kNotAWebAddress);
  }
  // The port must be 1 to 65535 and at most five digits; the length check keeps stoi within int
  // range. Leading zeros pass, so "0080" goes into the origin as written.
  if (!port.empty() && (!all_of(port, digit) || port.size() > 5 || std::stoi(std::string(port)) == 0 ||
                        std::stoi(std::string(port)) > 65535))
    return std::string(kNotAWebAddress);

  if (scheme != "https" && scheme != "http") return std::string(kHttpsOnly);
  if (scheme == "http" && !is_loopback_host(host)) return std::string(kHttpsOnly);
  std::string origin = scheme + "://" + lower(host);
  if (!port.empty()) origin += ":" + std::string(port);
  return SyncServerAddress{origin + std::string(path), origin};
}

// Reads the stored text again instead of cutting it apart, so the origin is exactly what
// read_sync_server builds from it now.
std::optional<std::string> chosen_sync_origin(const std::string& stored) {
  if (stored.empty()) return std::nullopt;
  auto read = read_sync_server(stored);
  if (auto* address = std::get_if<SyncServerAddress>(&read)) return address->origin;
  return std::nullopt;
}

// The same nonce is written into the policy and into the script tag; the script runs only because
// the two match.
std::optional<std::string> server_check_page(std::string_view url, std::string_view nonce) {
  auto read = read_sync_server(url);
  const auto* address = std::get_if<SyncServerAddress>(&read);
  if (!address) return std::nullopt;
  // The address itself stays out of the page: the script reads it from the
  // frame's own query, and only the origin (checked above, no quotes or
  // spaces) is written into the policy.
  return "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "connect-src " +
         address->origin + "; script-src 'nonce-" + std::string(nonce) +
         "'\"></head><body><script nonce=\"" + std::string(nonce) +
         "\">(async () => {\n"
         "  const url = new URLSearchParams(location.search).get('url');\n"
         "  let answer;\n"
         "  try {\n"
         "    const res = await fetch(url, { cache: 'no-store', credentials: 'omit', redirect: 'error' });\n"
         "    answer = { status: res.status, body: (await res.text()).slice(0, 65536) };\n"
         "  } catch (err) {\n"
         "    answer = { failed: String((err && err.message) || err) };\n"
         "  }\n"
         "  parent.postMessage({ lirraServerCheck: url, ...answer }, '*');\n"
         "})();</script></body></html>";
}

void install_sync_server_commands(Dispatcher& dispatcher, State& state, const platform::KnownFolders* folders,
                                  std::function<void(std::optional<std::string>)> apply) {
  // The handler holds `state` by reference, so State must outlive the dispatcher's handlers.
  dispatcher.set_handler(command::sync_server_set, [&state, folders, apply](const CommandCall& call) {
    const std::string text = call.args["url"].get<std::string>();
    std::string stored;
    std::optional<std::string> origin;
    // A refused address returns its sentence before anything changes. Empty text skips the check
    // and clears the choice, and the origin stays empty.
    if (!text.empty()) {
      auto read = read_sync_server(text);
      if (auto* failure = std::get_if<std::string>(&read)) return CommandResult::error(*failure);
      const auto& address = std::get<SyncServerAddress>(read);
      stored = address.url;
      origin = address.origin;
    }
    // The new prefs are copied out under the lock and saved after it is released; `apply` runs
    // only after the save attempt, and save_prefs ignores any failure.
    const Prefs updated = state.prefs.with([&](Prefs& prefs) {
      prefs.sync_server = stored;
      return prefs;
    });
    if (folders) save_prefs(*folders, updated);
    if (apply) apply(origin);
    return CommandResult::ok(Json{{"url", stored.empty() ? Json(nullptr) : Json(stored)}});
  });
}

}  // namespace lirra
