#pragma once
#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "core/commands.h"
#include "core/events.h"
#include "platform/desktop_notifications.h"

namespace lirra {

// Notes the user must see even while the main window is hidden (a copy too
// long to keep, files that arrived, an update ready, sync turned off from
// elsewhere). While the window shows, the page shows them itself; while it is
// hidden they go to the desktop's notifications, and a click on one opens the
// window at the place the note is about.
//
// Command `notify` {text, place} answers true when the note went to the
// desktop, false when the page should show it. The click sends
// `lirra://notification-open` {place} to the main window.
class DesktopNotes : public QObject {
  Q_OBJECT
 public:
  DesktopNotes(platform::DesktopNotifications* notifications, EventSink& events, Dispatcher& dispatcher,
               std::function<bool()> main_shown, std::function<void()> show_main, QObject* parent = nullptr);

  // Said once per run, when the main window is closed on a desktop without a
  // tray: Lirra still runs, and how to get back to it.
  void tell_still_running(const std::optional<std::string>& shortcut);

 private:
  platform::DesktopNotifications* notifications_;
  EventSink& events_;
  std::function<bool()> main_shown_;
  std::function<void()> show_main_;
  bool told_still_running_ = false;
};

// The shortcut as the keyboard reads: "CommandOrControl+Shift+V" is "Ctrl+Shift+V".
std::string shortcut_words(const std::string& accelerator);

}  // namespace lirra
