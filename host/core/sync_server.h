#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/commands.h"
#include "core/state.h"
#include "platform/known_folders.h"

namespace lirra {

// A sync server the user chose instead of the built-in one: the address the
// page talks to and the origin the page policy admits for it.
struct SyncServerAddress {
  std::string url;     // as the page uses it: lower-case scheme and host, no trailing slash
  std::string origin;  // scheme://host[:port]
};

inline constexpr const char* kNotAWebAddress = "That isn't a web address";
inline constexpr const char* kHttpsOnly =
    "Lirra talks to a sync server over HTTPS only (plain HTTP only on this computer)";

// Reads an address typed by the user. Only HTTPS is accepted, except plain
// HTTP to this computer (a loopback address or "localhost"), where nothing
// crosses a network; no user name, query or fragment. Answers the address or
// the sentence that says why not.
std::variant<SyncServerAddress, std::string> read_sync_server(std::string_view text);

bool is_loopback_host(std::string_view host);

// The page that tests a server before it is stored: a hidden frame of the
// main page loads it, it fetches `url` and hands the status and text of the
// answer (or the failure) to its parent. Its policy admits only that address's
// origin, so the main page's own policy stays as narrow as before. Nothing
// when `url` is not an address read_sync_server accepts.
std::optional<std::string> server_check_page(std::string_view url, std::string_view nonce);

// The origin of the stored choice, or nothing for the built-in server (or a
// stored value that is no longer acceptable).
std::optional<std::string> chosen_sync_origin(const std::string& stored);

// sync_server_set {url}: "" goes back to the built-in server. Stores the choice
// in prefs.json and hands the origin (nothing for the built-in server) to
// `apply`, which admits it in the page policy from the next page load on.
// Answers {url} (null for the built-in one) or the sentence of read_sync_server.
void install_sync_server_commands(Dispatcher& dispatcher, State& state, const platform::KnownFolders* folders,
                                  std::function<void(std::optional<std::string>)> apply);

}  // namespace lirra
