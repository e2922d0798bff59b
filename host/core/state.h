#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/guarded.h"
#include "core/json.h"
#include "core/prefs.h"

namespace lirra {

// A tray menu entry that other parts of the program may change later.
class TrayCheckItem {
 public:
  virtual ~TrayCheckItem() = default;
  virtual void set_checked(bool checked) = 0;
};

class TrayTextItem {
 public:
  virtual ~TrayTextItem() = default;
  virtual void set_text(const std::string& text) = 0;
};

// Native window handle as the platform names it (an X11 window id here).
using WindowHandle = std::uint64_t;

// What the global shortcut is doing now: the accelerator text the program
// holds (none when every try was refused) and, when the one the user chose is
// not the one held, why, so that the page can say so instead of promising a
// shortcut that does nothing.
struct ShortcutStatus {
  std::optional<std::string> held;
  std::optional<std::string> problem;
};

struct PendingUpdate {
  Json description;
  Bytes installer;
};

// The one shared application state. Each lock-protected field has a lock of its
// own; the two flags and the sequence word are atomics because the clipboard
// watcher reads them on its own thread without locking.
struct State {
  Guarded<std::shared_ptr<TrayCheckItem>> pause_item;
  Guarded<std::shared_ptr<TrayTextItem>> update_item;
  std::atomic<std::uint64_t> last_paste_seq{0};
  // The program's own clipboard writes in progress. Between a write and the
  // mark of its change (last_paste_seq) the watcher decides nothing, so that
  // it never takes the program's own copy for someone else's.
  std::atomic<int> own_writes{0};
  Guarded<std::optional<WindowHandle>> paste_target;
  Guarded<Prefs> prefs;
  Guarded<ShortcutStatus> shortcut;
  Guarded<std::optional<PendingUpdate>> pending_update;
  std::atomic<bool> capture_paused{false};
  std::atomic<bool> update_check_running{false};
};

}  // namespace lirra
