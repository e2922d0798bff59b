/*
 * Checks that color_scheme_name maps only the desktop values 1 and 2 to "dark" and "light", and
 * gives nothing for 0 and 3.
 */
#include <gtest/gtest.h>

#include "core/color_scheme.h"

namespace lirra {
namespace {

TEST(ColorScheme, TheDesktopsValuesAsThePageNamesThem) {
  EXPECT_EQ(color_scheme_name(0), std::nullopt);
  EXPECT_EQ(color_scheme_name(1), "dark");
  EXPECT_EQ(color_scheme_name(2), "light");
  EXPECT_EQ(color_scheme_name(3), std::nullopt);
}

}  // namespace
}  // namespace lirra
