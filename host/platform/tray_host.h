#pragma once
#include <functional>

namespace lirra::platform {

// Whether the desktop shows tray icons at all. Stock GNOME, for one, has no
// tray: there the program's tray icon never appears, and what its menu offers
// must be found elsewhere.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // A tray host is running now (an XEmbed tray or a StatusNotifier watcher).
  virtual bool available() const = 0;
  // Called on the UI thread whenever the answer of available() changes: a
  // panel with a tray started, or the one there went away.
  virtual void set_on_change(std::function<void()> handler) = 0;
};

// Whether the desktop shows tray icons right now. On Linux that is a
// StatusNotifierItem host: a program owning org.kde.StatusNotifierWatcher on
// the session bus (Plasma, swaybar, waybar; GNOME only with an extension).
// Without one a tray icon is invisible, and the program must offer its menu
// some other way. Cheap enough to ask at start and when asked again.
bool tray_host_present();

}  // namespace lirra::platform
