#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lirra {

// The freedesktop appearance setting "color-scheme" (0 no preference,
// 1 prefer dark, 2 prefer light) as the page names it; nothing for no
// preference and for values a newer desktop may add.
std::optional<std::string> color_scheme_name(std::uint32_t value);

}  // namespace lirra
