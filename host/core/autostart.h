#pragma once
#include <functional>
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

// The program an entry's Exec line starts: its first argument, with the
// file format's escapes and the line's quoting undone. Nothing when the main
// group has no Exec line or its quoting is broken.
std::optional<std::string> autostart_entry_program(std::string_view text);

// Whether a path names an executable file; a bare name is looked up the way
// the session would (the platform decides how).
using Runnable = std::function<bool(const std::string& program)>;

// Whether `path` is the program inside one version's folder of the per-user
// install (…/lib/lirra/<version>/bin/lirra): a path that the next update
// removes.
bool is_versioned_program_path(std::string_view path);

// Where the login item starts this copy from, a path that outlives updates.
// The per-user install's program lives in a folder per version, removed after
// the next update, so the item starts its launcher (…/.local/bin/lirra), or
// failing that the `current` link the launcher follows. Every other copy (the
// system package's /usr/bin/lirra, a build) starts from where it runs.
// `running` is the running program with links resolved.
std::string stable_program_path(std::string_view running, const Runnable& runnable);

// What the login item's entry means for the "Start at Login" switch.
struct AutostartCheck {
  // The session would start Lirra with it: the entry exists, is switched on
  // and its program can run. The switch shows exactly this.
  bool starts = false;
  // The entry is switched on but starts something other than `stable` that
  // an update removes or that is gone (an entry of an older version): it is
  // written again for `stable`, keeping the user's choice.
  bool repair = false;
};

// `text` is the entry's content, nothing when there is no entry.
AutostartCheck check_autostart(const std::optional<std::string>& text, std::string_view stable, const Runnable& runnable);

}  // namespace lirra
