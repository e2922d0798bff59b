#pragma once
#include "api/api.hpp"
#include "config/config.hpp"

namespace lirra::sync {

// Listens on the configured address and serves HTTP/1.1 and WebSocket on one
// port with one I/O thread until SIGINT or SIGTERM. Answers the exit status.
int runServer(const Config& config, Api& api);

}  // namespace lirra::sync
