/*
 * Turns the user's hotkey text into a GNOME accelerator and asks the desktop's keybinding service
 * to bind it to the command line that opens Quick Pick. It reports the first step that fails as a
 * sentence for the user.
 */
#include "core/desktop_shortcut_command.h"

#include "core/accelerator.h"
#include "core/desktop_shortcuts.h"
#include "core/prefs_commands.h"

namespace lirra {

CommandResult create_desktop_shortcut(platform::DesktopKeybindings* keybindings, const std::string& hotkey,
                                      const std::optional<std::string>& program) {
  if (!keybindings) return CommandResult::error("This desktop has no keyboard settings Lirra can add the shortcut to");
  const auto accelerator = parse_accelerator(hotkey);
  // Parsing and key-symbol naming must both succeed. A key with no X name gets the same
  // cant_use_shortcut message as text that does not parse.
  const auto words = accelerator ? gnome_accelerator(*accelerator) : std::nullopt;
  if (!words) return CommandResult::error(cant_use_shortcut(hotkey));
  if (!program || program->empty()) return CommandResult::error("Lirra can't find its own program file");
  if (auto failure = keybindings->bind_command(kDesktopShortcutName, *words, pick_command_line(*program)))
    return CommandResult::error(*failure);
  return CommandResult::ok();
}

}  // namespace lirra
