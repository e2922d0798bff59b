#pragma once
// What the Linux backends take from the desktop over D-Bus: the portal's
// global shortcut and key injection, and GNOME's own keyboard shortcuts.
// Each is made only when the desktop offers it; nothing means "not here", and
// the backend falls back to another way or says why there is none.
#include <memory>

#include "platform/desktop_keybindings.h"
#include "platform/global_shortcut.h"
#include "platform/key_injector.h"

namespace lirra::platform::freedesktop {

// On the UI thread, once the application object exists.
std::unique_ptr<GlobalShortcut> make_portal_global_shortcut();
std::unique_ptr<KeyInjector> make_portal_key_injector();
std::unique_ptr<DesktopKeybindings> make_gnome_keybindings();

}  // namespace lirra::platform::freedesktop
