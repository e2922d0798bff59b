#pragma once
#include "api/api.hpp"
#include "config/config.hpp"
#include "fanout/fanout.hpp"

namespace lirra::sync {

// Listens on the configured address and serves HTTP/1.1 and WebSocket on one
// port with one I/O thread until SIGINT or SIGTERM. Answers the exit status.
// With a fan-out, notices from other instances are served on that thread too.
int runServer(const Config& config, Api& api, Fanout* fanout = nullptr);

}  // namespace lirra::sync
