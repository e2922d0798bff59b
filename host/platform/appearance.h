#pragma once
#include <functional>
#include <optional>
#include <string>

namespace lirra::platform {

// The desktop's light or dark preference.
class Appearance {
 public:
  virtual ~Appearance() = default;
  // "dark" or "light"; nothing when the desktop states no preference or
  // cannot be asked.
  virtual std::optional<std::string> color_scheme() const = 0;
  // Called on the UI thread whenever the preference changes.
  virtual void set_on_change(std::function<void()> handler) = 0;
};

}  // namespace lirra::platform
