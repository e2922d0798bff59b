#pragma once
#include <cstdint>
#include <optional>

namespace lirra::platform {

// The window the window manager considers active (the one in front that has
// the keyboard), as a native window handle.
class ActiveWindow {
 public:
  virtual ~ActiveWindow() = default;
  // Nothing when no window is active or the window manager does not say.
  virtual std::optional<std::uint64_t> active() = 0;
  // Asks the window manager to bring `window` to the front and give it the
  // keyboard. false when the request could not be made (no such window, no
  // display); the window manager may still decline silently.
  virtual bool activate(std::uint64_t window) = 0;
};

}  // namespace lirra::platform
