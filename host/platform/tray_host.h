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

}  // namespace lirra::platform
