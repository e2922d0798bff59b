#pragma once

namespace lirra::platform {

// Whether the desktop shows tray icons right now. On Linux that is a
// StatusNotifierItem host: a program owning org.kde.StatusNotifierWatcher on
// the session bus (Plasma, swaybar, waybar; GNOME only with an extension).
// Without one a tray icon is invisible, and the program must offer its menu
// some other way. Cheap enough to ask at start and when asked again.
bool tray_host_present();

}  // namespace lirra::platform
