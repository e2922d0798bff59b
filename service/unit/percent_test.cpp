/*
 * Tests percentDecode from a table, reading each input once as a path, which refuses broken
 * escapes, and once as a query value, which keeps them.
 */
#include <gtest/gtest.h>

#include "util/percent.hpp"

using namespace lirra::sync;

namespace {

struct Case {
  const char* in;
  std::optional<std::string> refused;  // decoding a path
  std::string kept;                    // decoding a query value
};

class PercentDecode : public ::testing::TestWithParam<Case> {};

TEST_P(PercentDecode, DecodesPathsStrictlyAndQueryValuesLeniently) {
  const Case& c = GetParam();
  EXPECT_EQ(percentDecode(c.in, BrokenEscape::Refuse), c.refused);
  EXPECT_EQ(percentDecode(c.in, BrokenEscape::Keep), c.kept);
}

// Hex digits of either case decode; a '%' followed by fewer than two characters, or by non-hex
// ones, is broken.
INSTANTIATE_TEST_SUITE_P(Table, PercentDecode,
                         ::testing::Values(Case{"plain", "plain", "plain"}, Case{"a%2Fb%41", "a/bA", "a/bA"},
                                           Case{"%e2%9C%93", "\xe2\x9c\x93", "\xe2\x9c\x93"},
                                           Case{"50%", std::nullopt, "50%"}, Case{"x%4", std::nullopt, "x%4"},
                                           Case{"%zz1", std::nullopt, "%zz1"}, Case{"", "", ""}));

}  // namespace
