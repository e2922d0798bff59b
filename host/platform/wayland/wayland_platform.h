#pragma once
// The Wayland backend of the platform interfaces. Everything that is not
// about the display (folders, Secret Service, login item, …) is shared with
// the X11 backend (x11::add_desktop_services).
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lirra::platform::wayland {

class Connection;

// What the compositor and the session bus offer, seen once at start. The
// Wayland part comes from a display connection of the backend's own.
struct Probe {
  bool connected = false;  // the backend reached the compositor at all
  bool ext_data_control = false;
  bool wlr_data_control = false;
  bool virtual_keyboard = false;
  bool kde_fake_input = false;
  bool xdg_activation = false;
  bool portal_global_shortcuts = false;
  bool portal_remote_desktop = false;
  bool status_notifier_watcher = false;
};

// The names of the compositor's globals that the probe looks for.
Probe probe_globals(const std::vector<std::string>& interfaces);
// Fills the session-bus half of `probe` (portal interfaces, a tray host).
// Asks only services that are already running: it never starts one.
void probe_session_bus(Probe& probe);

// The backend for a Wayland session: the shared desktop services, clipboard
// watching through data-control (ext first, wlr second), paste-back through a
// virtual keyboard where the compositor has one. Members the session cannot
// offer stay empty, and SessionFacts says which way each capability went.
Platform make_wayland_platform();

}  // namespace lirra::platform::wayland
