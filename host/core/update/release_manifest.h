#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/update/semver.h"

namespace lirra::update {

// What one release offers this machine: its version and the installer to fetch.
struct Release {
  std::string version;
  std::string url;        // the installer archive's HTTPS address
  std::string signature;  // minisign signature of the archive, as text
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

// The manifest keys this copy of the program answers to, best first: the
// operating system and processor ("linux-x86_64"), with or without an
// installer kind. Only kinds this program can install itself are listed.
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       const std::vector<std::string>& kinds);

// Reads the release manifest. A manifest without a version, an installer
// address or a signature, with wrongly typed values, a publication time that is
// no RFC 3339 time or an installer that is not fetched over HTTPS, is an error
// (the answer is a short reason, never shown to the user).
std::variant<Release, std::string> parse_release_manifest(std::string_view body,
                                                          const std::vector<std::string>& keys);

// True for an RFC 3339 date-time such as "2026-12-01T09:30:00Z".
bool is_rfc3339(std::string_view text);

// The release as the pending update keeps it, and back.
Json release_to_json(const Release& release);
Release release_from_json(const Json& json);

}  // namespace lirra::update
