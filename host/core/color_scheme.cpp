/*
 * Maps the desktop's numeric color-scheme setting to the page's scheme name.
 */
#include "core/color_scheme.h"

namespace lirra {

std::optional<std::string> color_scheme_name(std::uint32_t value) {
  switch (value) {
    case 1: return "dark";
    case 2: return "light";
    default: return std::nullopt;
  }
}

}  // namespace lirra
