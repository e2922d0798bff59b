#pragma once
#include <optional>
#include <string>

namespace lirra::platform {

// Process environment and machine facts.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> variable(const std::string& name) const = 0;
  // The system's own name for this machine, when it has one.
  virtual std::optional<std::string> host_name() const = 0;
  // "linux", "windows", …: what desktop_info reports.
  virtual std::string os_name() const = 0;
};

}  // namespace lirra::platform
