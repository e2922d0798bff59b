#pragma once
#include <functional>
#include <string>

namespace lirra::platform {

// The desktop's own notifications: how a note reaches the user while every
// window of the program is hidden.
class DesktopNotifications {
 public:
  virtual ~DesktopNotifications() = default;
  // Shows a notification. `on_open` runs on the UI thread when the user
  // clicks it; `on_failed` runs there when the desktop shows no
  // notifications (no notification server answered). Does not wait.
  virtual void notify(const std::string& title, const std::string& body, std::function<void()> on_open,
                      std::function<void()> on_failed) = 0;
};

}  // namespace lirra::platform
