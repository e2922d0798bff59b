#pragma once
#include <atomic>

#include "platform/updates.h"

namespace lirra::platform::x11 {

// HTTPS through Qt Network, which trusts the system's certificate store. Each
// request runs its own event loop on the calling thread (an updater thread).
class QtHttpsClient final : public HttpsClient {
 public:
  std::variant<HttpsReply, std::string> get(const std::string& url, const std::string& accept,
                                            std::size_t max_bytes) override;
  void stop() override { stopped_ = true; }

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace lirra::platform::x11
