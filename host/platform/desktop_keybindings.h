#pragma once
#include <optional>
#include <string>

namespace lirra::platform {

// The desktop's own list of keyboard shortcuts that run commands (GNOME's
// custom shortcuts), for desktops that let no program hold a global
// shortcut itself.
class DesktopKeybindings {
 public:
  virtual ~DesktopKeybindings() = default;
  // Adds a shortcut named `name` that runs `command` when `accelerator` (in
  // the desktop's own words) is pressed, or brings Lirra's earlier one up to
  // date; the user's other shortcuts stay as they are. Nothing on success,
  // else a sentence for the user.
  virtual std::optional<std::string> bind_command(const std::string& name, const std::string& accelerator,
                                                  const std::string& command) = 0;
};

}  // namespace lirra::platform
