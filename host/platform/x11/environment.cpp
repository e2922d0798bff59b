/*
 * Reads environment variables and the host name, each as nullopt when unavailable.
 */
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

std::optional<std::string> LinuxEnvironment::variable(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> LinuxEnvironment::host_name() const {
  std::array<char, 256> buffer{};
  // Passing one less than the buffer size keeps its last zero as a terminator if a long name is
  // cut short; an empty name counts as none.
  if (gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return std::nullopt;
  return std::string(buffer.data());
}

}  // namespace lirra::platform::x11
