#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/accelerator.h"

namespace lirra {

// How the shortcut is written for desktops that bind it themselves: the
// desktop portal's shortcut trigger ("CTRL+SHIFT+v") and GNOME's accelerator
// ("<Control><Shift>v"). Nothing when the key has no key-symbol name.
std::optional<std::string> portal_trigger(const Accelerator& accelerator);
std::optional<std::string> gnome_accelerator(const Accelerator& accelerator);

// The command line a desktop runs to open Quick Pick: the program's own path,
// quoted for a shell-like parser when it needs to be, then "--pick".
std::string pick_command_line(const std::string& program_path);

// GNOME keeps custom keyboard shortcuts as a list of settings paths, each
// holding a name, a command and a binding. Lirra adds its own entry to the
// user's list and never touches the others.
inline constexpr const char* kGnomeKeybindingsRoot = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

struct GnomeKeybinding {
  std::string path;
  std::string command;
};

struct GnomeKeybindingPlan {
  std::string path;                // where Lirra's entry is written
  std::vector<std::string> list;   // the list afterwards: the user's, then Lirra's when new
  bool list_changed = false;
};

// Where Lirra's entry goes: an entry already running this command, or one of
// Lirra's own paths, is reused (pressing the button twice makes one shortcut,
// not two); otherwise a path
// of its own that no listed entry uses, appended after the user's entries.
// `entries` are the listed entries' commands as read (unreadable ones with an
// empty command).
GnomeKeybindingPlan plan_gnome_keybinding(const std::vector<std::string>& list,
                                          const std::vector<GnomeKeybinding>& entries, const std::string& command);

}  // namespace lirra
