#include "core/file_name_rule.h"

#include <array>
#include <cstddef>

#include "lirra_contract.h"

namespace lirra {

namespace {

constexpr std::size_t kMaxNameCodePoints = rules::kFileNameMaxCodePoints;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void strip_dots_and_spaces(std::string& name) {
  const auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) {
    name.clear();
    return;
  }
  const auto last = name.find_last_not_of(". ");
  name = name.substr(first, last - first + 1);
}

// Cuts after `limit` code points; a UTF-8 sequence is never split.
void keep_code_points(std::string& name, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(name[i]))) continue;
    if (seen == limit) {
      name.resize(i);
      return;
    }
    ++seen;
  }
}

// Names that Windows keeps for devices, whatever extension follows them.
bool is_reserved_device(std::string stem) {
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static const std::array<std::string_view, 6> fixed = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (auto reserved : fixed)
    if (stem == reserved) return true;
  if (stem.size() < 4) return false;
  const std::string_view prefix(stem.data(), 3);
  if (prefix != "com" && prefix != "lpt") return false;
  const std::string_view rest(stem.data() + 3, stem.size() - 3);
  if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
  return rest == "\u00B9" || rest == "\u00B2" || rest == "\u00B3";
}

}  // namespace

std::string clean_file_name(std::string_view raw) {
  // 1. Only the last path part counts, for either kind of separator.
  if (const auto slash = raw.find_last_of("/\\"); slash != std::string_view::npos) raw.remove_prefix(slash + 1);
  std::string name(raw);
  // 2. Control characters and the characters Windows forbids in names.
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '_';
    else if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) c = '_';
  }
  // 3.-5. No leading or trailing dots or spaces, at most 180 code points.
  strip_dots_and_spaces(name);
  keep_code_points(name, kMaxNameCodePoints);
  strip_dots_and_spaces(name);
  // 6. Device names.
  if (is_reserved_device(name.substr(0, name.find('.')))) name.insert(0, "_");
  // 7. Never empty.
  if (name.empty()) name = "file";
  return name;
}

}  // namespace lirra
