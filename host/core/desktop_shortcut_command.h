#pragma once
#include <optional>
#include <string>

#include "core/commands.h"
#include "platform/desktop_keybindings.h"

namespace lirra {

// The name Lirra's entry has in the desktop's keyboard settings.
inline constexpr const char* kDesktopShortcutName = "Lirra Quick Pick";

// create_desktop_shortcut: on desktops where no program may hold a global
// shortcut (GNOME before 48), the Settings page's "Create It for Me" adds one
// to the desktop's own keyboard settings that runs `lirra --pick` with the
// user's chosen keys. `program` is the real path of the running program.
// Answers null, or a sentence for the user.
CommandResult create_desktop_shortcut(platform::DesktopKeybindings* keybindings, const std::string& hotkey,
                                      const std::optional<std::string>& program);

}  // namespace lirra
