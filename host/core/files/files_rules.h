#pragma once
// Pure rules of the received-files store: names of part files and final
// files, the handle header of appends, the sender's name in a folder prompt.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lirra {

inline constexpr std::string_view kPartSuffix = ".lirra-part";

// "<clean name>.<nanoseconds>-<handle>.lirra-part": unique per transfer, and
// recognisable by the startup sweep.
std::string part_file_name(const std::string& clean_name, std::uint64_t unix_nanos, std::uint32_t handle);

// Whether the startup sweep may consider a folder entry of this name.
bool is_part_file_name(std::string_view name);

// Candidate `i` of a final name: the name itself for 0, else "stem (i).ext"
// (split at the last dot; a name without a dot is all stem).
std::string final_name_candidate(const std::string& clean_name, int i);
inline constexpr int kFinalNameTries = 10000;

// The `Lirra-Handle` request header (any letter case): visible ASCII, an
// unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_handle_header(const std::map<std::string, std::string>& headers);

// The sender's device name as a folder prompt shows it: no control characters
// (C0, DEL, C1), at most 80 characters.
std::string clean_sender_name(std::string_view name);

// A path as text for the page: its UTF-8 bytes, with U+FFFD in place of any
// byte sequence that is not UTF-8.
std::string path_text(const std::filesystem::path& path);

}  // namespace lirra
