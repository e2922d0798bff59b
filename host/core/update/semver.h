#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirra::update {

// A semantic version (MAJOR.MINOR.PATCH, optional pre-release after "-",
// optional build metadata after "+"). Releases are ordered by it, so that
// "0.1.10" is newer than "0.1.9" and "0.2.0-beta.1" older than "0.2.0".
struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
  std::string build;             // ignored when ordering
};

std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` is older than, as new as, or newer than `b`.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace lirra::update
