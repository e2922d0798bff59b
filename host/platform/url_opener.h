#pragma once
#include <optional>
#include <string>

namespace lirra::platform {

// Hands an address to the desktop's default browser or mail program.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Starts the handler without waiting for it; answers the system's error text
  // when it cannot be started.
  virtual std::optional<std::string> open(const std::string& url) = 0;
};

}  // namespace lirra::platform
