#pragma once
#include "platform/desktop_keybindings.h"

namespace lirra::platform::freedesktop {

// GNOME's custom keyboard shortcuts, through GSettings: the list
// `custom-keybindings` of org.gnome.settings-daemon.plugins.media-keys and one
// relocatable `custom-keybinding` entry per path. Lirra appends its entry to
// the user's list; it never rewrites or drops the user's own entries.
class GnomeKeybindings final : public DesktopKeybindings {
 public:
  // Whether this system has GNOME's keyboard-shortcut settings at all.
  static bool available();
  std::optional<std::string> bind_command(const std::string& name, const std::string& accelerator,
                                          const std::string& command) override;
};

}  // namespace lirra::platform::freedesktop
