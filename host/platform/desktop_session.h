#pragma once
#include <string>

namespace lirra::platform {

// What the desktop session offers a background program, found once at start.
// The backend fills what it can see; the program decides from these facts
// (core/desktop_report.h) which way each capability goes and what the user
// is told where there is none.
struct SessionFacts {
  // "x11" or "wayland" (Qt's platform name); anything else counts as unknown.
  std::string session;
  // XDG_CURRENT_DESKTOP as the session sets it ("sway", "GNOME", "KDE", …).
  std::string desktop;
  // Wayland globals, seen on the backend's own display connection.
  bool ext_data_control = false;
  bool wlr_data_control = false;
  bool virtual_keyboard = false;
  bool kde_fake_input = false;
  bool xdg_activation = false;
  // Session bus services.
  bool portal_global_shortcuts = false;
  bool portal_remote_desktop = false;
  bool status_notifier_watcher = false;
  // Which way each capability is provided now, as the backend built it; empty
  // where the backend built nothing for it. Filled by make_platform().
  std::string capture_mechanism;
  std::string shortcut_mechanism;
  std::string paste_mechanism;
};

}  // namespace lirra::platform
