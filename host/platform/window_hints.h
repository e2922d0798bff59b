#pragma once
#include <cstdint>

namespace lirra::platform {

// Window-manager hints that the toolkit does not set by itself.
class WindowHints {
 public:
  virtual ~WindowHints() = default;
  // Keeps a window out of the task bar and the window switcher.
  virtual void skip_taskbar(std::uint64_t native_window) = 0;
};

}  // namespace lirra::platform
