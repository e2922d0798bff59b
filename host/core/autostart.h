#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lirra {

// The file name of the program's XDG autostart entry: the identifier + ".desktop".
std::string autostart_file_name();

// The text of an autostart entry that starts `program` (an absolute path) with
// the argument "--hidden". Nothing when the path cannot be written into an
// entry (control characters, bytes that are not UTF-8).
std::optional<std::string> autostart_entry(std::string_view program);

// Whether a desktop session would start an entry with this text: not when the
// entry is marked hidden or switched off.
bool autostart_entry_enabled(std::string_view text);

}  // namespace lirra
