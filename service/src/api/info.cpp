// GET /v1/info: what a device needs to know about the service it was pointed
// at, so that share links and direct file transfers follow the server in use
// rather than the address a program was built with. Public: a device asks it
// before it has an account, to tell a Lirra sync service from anything else.
#include "api/api.hpp"

namespace lirra::sync {

namespace {

// Listening on every address says nothing about the address devices use.
bool isWildcard(const std::string& host) { return host.empty() || host == "0.0.0.0" || host == "::"; }

}  // namespace

ServiceInfo serviceInfoFrom(const Config& config) {
  ServiceInfo info;
  info.shareUrl = config.shareUrl;
  while (!info.shareUrl.empty() && info.shareUrl.back() == '/') info.shareUrl.pop_back();
  if (config.stunPublicPort != 0) {
    info.stunHost = config.stunPublicHost;
    info.stunPort = config.stunPublicPort;
  } else if (config.stunPort != 0) {
    info.stunHost = isWildcard(config.stunHost) ? std::string() : config.stunHost;
    info.stunPort = config.stunPort;
  }
  return info;
}

nlohmann::json describeService(const ServiceInfo& info) {
  nlohmann::json out = {{"service", "lirra-sync"}, {"v", 1}};
  out["shareUrl"] = info.shareUrl.empty() ? nlohmann::json(nullptr) : nlohmann::json(info.shareUrl);
  if (info.stunPort == 0) {
    out["stun"] = nullptr;
  } else {
    out["stun"] = {{"host", info.stunHost.empty() ? nlohmann::json(nullptr) : nlohmann::json(info.stunHost)},
                   {"port", info.stunPort}};
  }
  return out;
}

}  // namespace lirra::sync
