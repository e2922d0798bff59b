/*
 * Builds a Config from the environment and then the command line: parseConfig reads the
 * LIRRA_SYNC_* variables first and the flags after, so a flag wins over the variable for the same
 * setting. Every numeric limit comes from the limitFields table, which gives setLimit, envNameFor
 * and usage the same names and Limits members. Each parser answers an error text or nothing, and
 * parseConfig stops at the first error. Values not set anywhere keep the Config and Limits
 * defaults.
 */
#include "config/config.hpp"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

namespace lirra::sync {

// Built once on first use; a Limits member added here can be set by flag and variable and shows in
// usage. The flag uses the camelCase name as it stands.
const std::vector<LimitField>& limitFields() {
  static const std::vector<LimitField> fields = {
      {"clockSkewMs", &Limits::clockSkewMs, "allowed clock difference of signed requests"},
      {"tokenMs", &Limits::tokenMs, "session token lifetime"},
      {"linkMs", &Limits::linkMs, "link session lifetime"},
      {"push", &Limits::push, "envelopes per push"},
      {"pull", &Limits::pull, "envelopes per pull page"},
      {"bodyChars", &Limits::bodyChars, "longest envelope body"},
      {"fileBytes", &Limits::fileBytes, "largest synced file"},
      {"accountDaily", &Limits::accountDaily, "requests per account per day"},
      {"tombstoneMs", &Limits::tombstoneMs, "how long deletions are kept"},
      {"uploadMs", &Limits::uploadMs, "time allowed to upload a drop"},
      {"dropMs", &Limits::dropMs, "how long a drop waits"},
      {"packDayMs", &Limits::packDayMs, "length of one day of a share link's lifetime"},
      {"packsDaily", &Limits::packsDaily, "share links per account per day"},
      {"relayPerSecond", &Limits::relayPerSecond, "relay messages per device per second"},
      {"sweepMs", &Limits::sweepMs, "interval of the expiry sweep"},
      {"headerMs", &Limits::headerMs, "time allowed to send a request header"},
      {"keepAliveMs", &Limits::keepAliveMs, "idle time allowed between requests"},
      {"stallMs", &Limits::stallMs, "a body or answer that moves no byte this long is dropped"},
      {"maxConnections", &Limits::maxConnections, "open connections in all"},
      {"addressConnections", &Limits::addressConnections, "open connections per client address"},
      {"bodyBudget", &Limits::bodyBudget, "request body bytes received at once, all clients"},
      {"sendBudget", &Limits::sendBudget, "answer bytes waiting to be sent at once, all clients"},
      {"spoolBudget", &Limits::spoolBudget, "bytes of large uploads spooled to disk at once, all clients"},
      {"pullBytes", &Limits::pullBytes, "envelope bytes per pull page"},
      {"socketsPerDevice", &Limits::socketsPerDevice, "live sockets per device"},
      {"socketsPerAccount", &Limits::socketsPerAccount, "live sockets per account"},
      {"socketQueueBytes", &Limits::socketQueueBytes, "unsent bytes to a socket before it is closed"},
      {"socketQueueMessages", &Limits::socketQueueMessages, "unsent messages to a socket before it is closed"},
      {"addressAccountsPerMinute", &Limits::addressAccountsPerMinute, "accounts made per address per minute"},
      {"addressRecoveriesPerMinute", &Limits::addressRecoveriesPerMinute, "recovery attempts per address per minute"},
      {"addressLinksPerMinute", &Limits::addressLinksPerMinute, "link codes per address per minute"},
      {"addressLinkWaitsPerMinute", &Limits::addressLinkWaitsPerMinute, "link checks per address per minute"},
      {"addressFailedSessionsPerMinute", &Limits::addressFailedSessionsPerMinute,
       "failed sign-ins per address per minute"},
      {"addressPackReadsPerMinute", &Limits::addressPackReadsPerMinute, "share link downloads per address per minute"},
      {"recoveryBackoffMs", &Limits::recoveryBackoffMs, "first pause after a wrong recovery code (doubles)"},
      {"accountBytes", &Limits::accountBytes, "stored bytes per account"},
      {"accountObjects", &Limits::accountObjects, "stored records and files per account"},
  };
  return fields;
}

// Puts an underscore before each capital and upper-cases the rest: "clockSkewMs" becomes
// "LIRRA_SYNC_CLOCK_SKEW_MS".
std::string envNameFor(const std::string& camel) {
  std::string out = "LIRRA_SYNC_";
  for (char c : camel) {
    if (std::isupper(static_cast<unsigned char>(c))) out += '_';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Digits only, no sign and at most 18 of them, so the value fits in int64_t; "0" parses as 0.
static std::optional<int64_t> parseInt(const std::string& s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<std::string> parseListen(const std::string& text, Config& out) {
  // The last colon splits, so "[::1]:8787" gives host "[::1]", stripped below to "::1", and port
  // 8787.
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return "--listen wants HOST:PORT, got \"" + text + "\"";
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  auto port = parseInt(text.substr(colon + 1));
  // The host must not be empty and the port at most 65535; port 0 passes here.
  if (host.empty() || !port || *port > 65535) return "--listen wants HOST:PORT, got \"" + text + "\"";
  out.host = host;
  out.port = static_cast<uint16_t>(*port);
  return std::nullopt;
}

std::optional<std::string> parseStun(const std::string& text, Config& out) {
  // A scratch Config leaves `out` untouched on failure, and STUN also refuses port 0.
  Config scratch;
  if (parseListen(text, scratch) || scratch.port == 0) return "--stun wants ADDRESS:PORT, got \"" + text + "\"";
  out.stunHost = scratch.host;
  out.stunPort = scratch.port;
  return std::nullopt;
}

static std::optional<std::string> parseStunPublic(const std::string& text, Config& out) {
  Config scratch;
  if (parseListen(text, scratch) || scratch.port == 0) return "--stun-public wants HOST:PORT, got \"" + text + "\"";
  // Letters, digits, dots, colons and hyphens only, which still admits an IPv6 host once its
  // brackets are gone.
  static const std::regex name(R"(^[A-Za-z0-9.:-]+$)");
  if (!std::regex_match(scratch.host, name)) return "--stun-public wants HOST:PORT, got \"" + text + "\"";
  out.stunPublicHost = scratch.host;
  out.stunPublicPort = scratch.port;
  return std::nullopt;
}

static std::optional<std::string> setLimit(Config& out, const std::string& name, const std::string& value,
                                           const std::string& origin) {
  for (const auto& f : limitFields()) {
    if (name == f.name) {
      auto v = parseInt(value);
      // parseInt already refuses a minus sign, so only zero is stopped here.
      if (!v || *v <= 0) return origin + " wants a positive whole number, got \"" + value + "\"";
      // Writes through the member pointer of the table row, the same pointer usage reads the
      // default from.
      out.limits.*(f.field) = *v;
      return std::nullopt;
    }
  }
  // The loop over the table means every variable name finds its row, so in practice only flags
  // reach this.
  return "unknown setting " + origin;
}

// A null envp reads the process environment through getenv; otherwise envp is searched.
std::optional<std::string> parseConfig(int argc, char** argv, Config& out, bool& help, char** envp) {
  help = false;
  auto env = [&](const std::string& name) -> const char* {
    if (!envp) return std::getenv(name.c_str());
    // The entry must start with the name and have '=' right after it, so LIRRA_SYNC_DB does not
    // match LIRRA_SYNC_DBX=….
    for (char** e = envp; *e; ++e)
      if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=') return *e + name.size() + 1;
    return nullptr;
  };
  // A variable set to the empty text counts as unset.
  if (const char* v = env("LIRRA_SYNC_LISTEN"); v && *v)
    if (auto err = parseListen(v, out)) return "LIRRA_SYNC_LISTEN: " + *err;
  if (const char* v = env("LIRRA_SYNC_STUN"); v && *v)
    if (auto err = parseStun(v, out)) return "LIRRA_SYNC_STUN: " + *err;
  if (const char* v = env("LIRRA_SYNC_DATA"); v && *v) out.dataDir = v;
  if (const char* v = env("LIRRA_SYNC_DB"); v && *v) out.db = v;
  if (const char* v = env("LIRRA_SYNC_PUBLIC_URL"); v && *v) {
    if (auto err = checkPublicUrl(v); !err.empty()) return "LIRRA_SYNC_PUBLIC_URL: " + err;
    out.publicUrl = v;
  }
  if (const char* v = env("LIRRA_SYNC_SHARE_URL"); v && *v) {
    if (auto err = checkShareUrl(v); !err.empty()) return "LIRRA_SYNC_SHARE_URL: " + err;
    out.shareUrl = v;
  }
  if (const char* v = env("LIRRA_SYNC_STUN_PUBLIC"); v && *v)
    if (auto err = parseStunPublic(v, out)) return "LIRRA_SYNC_STUN_PUBLIC: " + *err;
  // Every limit in the table is looked up in the environment before any flag is read.
  for (const auto& f : limitFields()) {
    auto name = envNameFor(f.name);
    if (const char* v = env(name); v && *v)
      if (auto err = setLimit(out, f.name, v, name)) return err;
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help returns at once, skipping the remaining arguments and the database check below.
    if (arg == "--help" || arg == "-h") {
      help = true;
      return std::nullopt;
    }
    if (arg == "--quiet") {
      out.quiet = true;
      continue;
    }
    // Apart from -h, every argument must start with "--".
    if (arg.rfind("--", 0) != 0) return "unexpected argument \"" + arg + "\"";
    std::string name = arg.substr(2), value;
    // Either "--name=value" or "--name value"; after '=' the value may be empty, which "--data="
    // then refuses.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else {
      // The next argument is taken as the value as it stands, even when it starts with "--".
      if (i + 1 >= argc) return "--" + name + " needs a value";
      value = argv[++i];
    }
    if (name == "listen") {
      if (auto err = parseListen(value, out)) return err;
    } else if (name == "stun") {
      if (auto err = parseStun(value, out)) return err;
    } else if (name == "data") {
      if (value.empty()) return "--data needs a folder";
      out.dataDir = value;
    } else if (name == "db") {
      out.db = value;
    } else if (name == "public-url") {
      if (auto err = checkPublicUrl(value); !err.empty()) return err;
      out.publicUrl = value;
    } else if (name == "share-url") {
      if (auto err = checkShareUrl(value); !err.empty()) return err;
      out.shareUrl = value;
    } else if (name == "stun-public") {
      if (auto err = parseStunPublic(value, out)) return err;
    } else if (auto err = setLimit(out, name, value, "--" + name)) {
      return err;
    }
  }
  // Checked after both sources, so it holds whichever one set the address; either prefix is
  // accepted and an empty value keeps SQLite.
  if (!out.db.empty() && out.db.rfind("postgresql://", 0) != 0 && out.db.rfind("postgres://", 0) != 0)
    return "--db (LIRRA_SYNC_DB) takes a postgresql:// address";
  return std::nullopt;
}

std::string checkPublicUrl(const std::string& url) {
  // http or https, a host of letters, digits, dots and hyphens, an optional port of one to five
  // digits and an optional path; a query, fragment or user part does not match.
  static const std::regex shape(R"(^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/[A-Za-z0-9._~/-]*)?$)");
  if (!std::regex_match(url, shape)) return "--public-url takes an address such as https://sync.example.com";
  return {};
}

std::string checkShareUrl(const std::string& url) {
  // The same shape as checkPublicUrl, with its own message.
  static const std::regex shape(R"(^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/[A-Za-z0-9._~/-]*)?$)");
  if (!std::regex_match(url, shape)) return "--share-url takes an address such as https://sync.example.com/p";
  return {};
}

std::string usage() {
  std::ostringstream o;
  o << "lirra-sync: the Lirra sync service (HTTP/1.1 and WebSocket on one port)\n\n"
    << "Usage: lirra-sync [--listen HOST:PORT] [--stun ADDRESS:PORT] [--data DIR] [--db URL] [--public-url URL] [--share-url URL] [--stun-public HOST:PORT] [--<setting> N]... [--quiet]\n\n"
    << "  --listen HOST:PORT   address to listen on (LIRRA_SYNC_LISTEN; default 127.0.0.1:8787)\n"
    << "  --stun ADDRESS:PORT  answer STUN Binding requests on this UDP address, so devices find a direct\n"
    << "                       path for files without a third party (LIRRA_SYNC_STUN; default: off)\n"
    << "  --data DIR           data folder, created if missing (LIRRA_SYNC_DATA; default ./lirra-sync-data)\n"
    << "  --db URL             postgresql://… database shared by several instances (LIRRA_SYNC_DB;\n"
    << "                       default: SQLite in the data folder)\n"
    << "  --public-url URL     where browsers reach this service, when a proxy is in front; the\n"
    << "                       share page at /p talks to it (LIRRA_SYNC_PUBLIC_URL)\n"
    << "  --share-url URL      the share page's public address that devices put in share links\n"
    << "                       (LIRRA_SYNC_SHARE_URL; default: the address devices reach the service at, + /p)\n"
    << "  --stun-public HOST:PORT  the STUN address devices use, when --stun listens on another\n"
    << "                       (LIRRA_SYNC_STUN_PUBLIC; default: the --stun address)\n"
    << "  --quiet              no request log\n\nSettings (flag, environment variable, default):\n";
  // A default Limits, so help shows the built-in values, not those set by the environment or
  // flags.
  Limits defaults;
  for (const auto& f : limitFields())
    o << "  --" << f.name << " N  (" << envNameFor(f.name) << ", " << defaults.*(f.field) << ")  " << f.help << "\n";
  return o.str();
}

}  // namespace lirra::sync
