/*
 * Builds each desktop service only after its static available() check passes, and hands back an
 * empty pointer otherwise.
 */
#include "platform/freedesktop/portals.h"

#include "platform/freedesktop/gnome_keybindings.h"
#include "platform/freedesktop/portal_global_shortcut.h"
#include "platform/freedesktop/portal_key_injector.h"

namespace lirra::platform::freedesktop {

// The check runs first, so the constructor only ever runs on a desktop whose portal offers
// GlobalShortcuts; the two functions below follow the same pattern.
std::unique_ptr<GlobalShortcut> make_portal_global_shortcut() {
  if (!PortalGlobalShortcut::available()) return nullptr;
  return std::make_unique<PortalGlobalShortcut>();
}

std::unique_ptr<KeyInjector> make_portal_key_injector() {
  if (!PortalKeyInjector::available()) return nullptr;
  return std::make_unique<PortalKeyInjector>();
}

std::unique_ptr<DesktopKeybindings> make_gnome_keybindings() {
  if (!GnomeKeybindings::available()) return nullptr;
  return std::make_unique<GnomeKeybindings>();
}

}  // namespace lirra::platform::freedesktop
