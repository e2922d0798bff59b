#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lirra_sync_limits.hpp"

namespace lirra::sync {

// Every lifetime and limit of the service. The protocol's numbers default to
// contract/limits.json, which the clients are built against too; tests shorten
// some through flags or environment.
struct Limits {
  int64_t clockSkewMs = protocol::clockSkewMs;    // signed request time vs. our clock
  int64_t tokenMs = protocol::tokenMs;            // session token lifetime
  int64_t linkMs = protocol::linkMs;              // link session lifetime
  int64_t push = protocol::push;                  // envelopes per push
  int64_t pull = protocol::pull;                  // envelopes per pull page
  int64_t bodyChars = protocol::bodyChars;        // longest envelope body
  int64_t fileBytes = protocol::fileBytes;        // largest synced file
  int64_t accountDaily = protocol::accountDaily;  // requests per account per day
  int64_t tombstoneMs = protocol::tombstoneMs;    // how long a deletion is kept
  int64_t uploadMs = 86400000;                    // time allowed to upload a drop
  int64_t dropMs = 604800000;                     // how long a drop waits (7 days)
  int64_t packDayMs = 86400000;                   // length of one "day" of a pack's lifetime
  int64_t packsDaily = 30;                        // packs made per account per day
  int64_t relayPerSecond = 50;                    // relay messages per device per second
  int64_t sweepMs = 60000;                        // how often expired things are removed

  // Connections: a public service meets clients that never finish, never read or never leave.
  int64_t headerMs = 15000;  // time to send a request's header
  // Idle time between requests on one connection: longer than clients keep idle
  // connections themselves (4-5 s is common), so a client never sends on a
  // connection that is closing under it.
  int64_t keepAliveMs = 10000;
  int64_t stallMs = 15000;           // a body or answer that moves no byte for this long is dropped
  int64_t maxConnections = 10000;    // open connections in all (kept below the descriptor limit)
  int64_t addressConnections = 256;  // open connections per client address
  int64_t bodyBudget = 104857600;    // request body bytes being received at once, all clients
  int64_t sendBudget = 104857600;    // answer bytes waiting to be sent at once, all clients
  int64_t spoolBudget = 2147483648;  // bytes of large uploads (files, pictures, chunks) spooled to disk at once
  int64_t pullBytes = 8388608;       // envelope bytes per pull page

  // Live sockets.
  int64_t socketsPerDevice = 4;        // live sockets of one device
  int64_t socketsPerAccount = 64;      // live sockets of one account
  int64_t socketQueueBytes = 1048576;  // unsent bytes to one socket before it is closed
  int64_t socketQueueMessages = 256;   // unsent messages to one socket before it is closed

  // Per client address, per minute (with a burst of the same size).
  int64_t addressAccountsPerMinute = 10;        // accounts made
  int64_t addressRecoveriesPerMinute = 10;      // recovery attempts
  int64_t addressLinksPerMinute = 20;           // link codes shown
  int64_t addressLinkWaitsPerMinute = 120;      // link code checks and waits
  int64_t addressFailedSessionsPerMinute = 30;  // failed sign-ins
  int64_t addressPackReadsPerMinute = 600;      // share link downloads
  int64_t recoveryBackoffMs = 2000;             // first pause after a wrong recovery code; doubles each time

  // Per account storage.
  int64_t accountBytes = 2147483648;  // stored bytes (records, files, links, drops)
  int64_t accountObjects = 200000;    // stored records and files
};

struct Config {
  std::string host = "127.0.0.1";
  uint16_t port = 8787;
  std::string dataDir = "lirra-sync-data";
  std::string db;  // postgresql://… address; empty for SQLite in dataDir
  Limits limits;
  bool quiet = false;     // no request log lines
  std::string publicUrl;  // where browsers reach the API (behind a proxy); empty: beside the share page
  // UDP address answering STUN Binding requests; port 0 (the default) answers none.
  std::string stunHost;
  uint16_t stunPort = 0;
  // What GET /v1/info tells devices. The share page's public address
  // (https://…/p) when a proxy puts it elsewhere than beside the API; empty:
  // devices use the address they reach the service at, followed by /p.
  std::string shareUrl;
  // The STUN address devices use (HOST:PORT), when it differs from the one
  // listened on (a wildcard address, a NAT); empty: the --stun address.
  std::string stunPublicHost;
  uint16_t stunPublicPort = 0;
};

// Named limit table, shared by flag parsing, environment and --help.
struct LimitField {
  const char* name;  // camelCase, as in --tokenMs / LIRRA_SYNC_TOKEN_MS
  int64_t Limits::*field;
  const char* help;
};
const std::vector<LimitField>& limitFields();

// Parses "--listen HOST:PORT", "--data DIR", "--<limit> N" (also "--x=N"),
// after the environment (LIRRA_SYNC_LISTEN, LIRRA_SYNC_DATA, LIRRA_SYNC_<LIMIT>).
// Returns an error text, or nothing. `help` is set for --help.
std::optional<std::string> parseConfig(int argc, char** argv, Config& out, bool& help, char** envp = nullptr);
std::string usage();
std::optional<std::string> parseListen(const std::string& text, Config& out);
// "ADDRESS:PORT" for --stun (LIRRA_SYNC_STUN).
std::optional<std::string> parseStun(const std::string& text, Config& out);
std::string envNameFor(const std::string& camel);
// Checks a --public-url value: http(s)://host[:port][/path], nothing that
// needs escaping in a header or a page attribute. Answers an error text or "".
std::string checkPublicUrl(const std::string& url);
// Checks a --share-url value: an http(s) address like --public-url's.
std::string checkShareUrl(const std::string& url);

}  // namespace lirra::sync
