/*
 * Checks parse_semver and compare_semver, whose negative, zero or positive result gives the order
 * of two versions, against semantic-versioning precedence.
 */
#include <gtest/gtest.h>

#include "core/update/semver.h"

namespace lirra::update {
namespace {

struct OrderCase {
  const char* older;
  const char* newer;
};

class SemVerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SemVerOrder, ranksTheNewerAboveTheOlder) {
  const auto older = parse_semver(GetParam().older);
  const auto newer = parse_semver(GetParam().newer);
  ASSERT_TRUE(older && newer);
  EXPECT_LT(compare_semver(*older, *newer), 0);
  EXPECT_GT(compare_semver(*newer, *older), 0);
}

// Pairs show numeric rather than textual comparison (9 before 10), a pre-release below its
// release, a longer pre-release above its prefix, numeric identifiers below alphanumeric ones, and
// numeric identifiers compared as numbers.
INSTANTIATE_TEST_SUITE_P(Table, SemVerOrder,
                         ::testing::Values(OrderCase{"0.1.1", "0.1.2"}, OrderCase{"0.1.9", "0.1.10"},
                                           OrderCase{"0.1.10", "0.2.0"}, OrderCase{"0.9.9", "1.0.0"},
                                           OrderCase{"1.0.0-alpha", "1.0.0"},
                                           OrderCase{"1.0.0-alpha", "1.0.0-alpha.1"},
                                           OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                                           OrderCase{"1.0.0-beta.2", "1.0.0-beta.11"},
                                           OrderCase{"1.0.0-rc.1", "1.0.0"}, OrderCase{"2.0.0", "10.0.0"}));

TEST(SemVer, buildMetadataDoesNotMakeAVersionNewer) {
  // Build metadata after + is parsed but ignored when comparing.
  EXPECT_EQ(compare_semver(*parse_semver("0.1.1+build.7"), *parse_semver("0.1.1")), 0);
  EXPECT_EQ(compare_semver(*parse_semver("0.1.1"), *parse_semver("0.1.1")), 0);
}

TEST(SemVer, refusesWhatIsNoSemanticVersion) {
  // Refused: missing or extra parts, leading zeros in numbers or numeric pre-release identifiers,
  // a v prefix, an empty pre-release or build, empty identifiers, surrounding whitespace, a
  // leading minus and non-ASCII identifiers.
  for (const char* text : {"", "0.1", "0.1.1.1", "01.1.1", "0.01.1", "v0.1.2", "0.1.x", "0.1.2-", "0.1.2+",
                           "0.1.2-01", "0.1.2-a..b", " 0.1.2", "0.1.2 ", "-1.0.0", "0.1.2-ä"})
    EXPECT_FALSE(parse_semver(text)) << text;
}

TEST(SemVer, readsEveryPart) {
  const auto version = parse_semver("12.34.56-rc.1+linux.2");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 12u);
  EXPECT_EQ(version->minor, 34u);
  EXPECT_EQ(version->patch, 56u);
  // The pre-release is split at dots into identifiers, while the build stays one string.
  EXPECT_EQ(version->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(version->build, "linux.2");
}

}  // namespace
}  // namespace lirra::update
