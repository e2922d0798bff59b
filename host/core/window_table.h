#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace lirra {

struct Size {
  int width;
  int height;
};

// The program's two windows; both load the same page and tell themselves apart
// by their label.
struct WindowInfo {
  std::string_view label;
  std::string_view title;
  Size size;
  std::optional<Size> minimum;
  bool resizable;
  bool framed;
  bool always_on_top;
  bool taskbar_button;
};

inline constexpr std::array<WindowInfo, 2> kWindowTable{{
    {"main", "Lirra", {460, 820}, Size{380, 560}, true, true, false, true},
    {"pick", "Lirra Quick Pick", {520, 560}, std::nullopt, false, false, true, false},
}};

}  // namespace lirra
