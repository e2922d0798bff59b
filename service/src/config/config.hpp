#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lirra::sync {

// Every lifetime and limit of the service. Defaults are the protocol constants
// the clients are built against; tests shorten some through flags or environment.
struct Limits {
  int64_t clockSkewMs = 300000;       // signed request time vs. our clock
  int64_t tokenMs = 86400000;         // session token lifetime
  int64_t linkMs = 300000;            // link session lifetime
  int64_t push = 100;                 // envelopes per push
  int64_t pull = 500;                 // envelopes per pull page
  int64_t bodyChars = 98304;          // longest envelope body
  int64_t fileBytes = 26214400;       // largest synced file
  int64_t accountDaily = 5000;        // requests per account per day
  int64_t tombstoneMs = 2592000000;   // how long a deletion is kept
  int64_t uploadMs = 86400000;        // time allowed to upload a drop
  int64_t dropMs = 604800000;         // how long a drop waits (7 days)
  int64_t packDayMs = 86400000;       // length of one "day" of a pack's lifetime
  int64_t packsDaily = 30;            // packs made per account per day
  int64_t relayPerSecond = 50;        // relay messages per device per second
  int64_t sweepMs = 60000;            // how often expired things are removed
};

struct Config {
  std::string host = "127.0.0.1";
  uint16_t port = 8787;
  std::string dataDir = "lirra-sync-data";
  std::string db;  // postgresql://… address; empty for SQLite in dataDir
  Limits limits;
  bool quiet = false;  // no request log lines
};

// Named limit table, shared by flag parsing, environment and --help.
struct LimitField {
  const char* name;   // camelCase, as in --tokenMs / LIRRA_SYNC_TOKEN_MS
  int64_t Limits::*field;
  const char* help;
};
const std::vector<LimitField>& limitFields();

// Parses "--listen HOST:PORT", "--data DIR", "--<limit> N" (also "--x=N"),
// after the environment (LIRRA_SYNC_LISTEN, LIRRA_SYNC_DATA, LIRRA_SYNC_<LIMIT>).
// Returns an error text, or nothing. `help` is set for --help.
std::optional<std::string> parseConfig(int argc, char** argv, Config& out, bool& help,
                                       char** envp = nullptr);
std::string usage();
std::optional<std::string> parseListen(const std::string& text, Config& out);
std::string envNameFor(const std::string& camel);

}  // namespace lirra::sync
