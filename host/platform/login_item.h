#pragma once
#include <optional>
#include <string>
#include <variant>

namespace lirra::platform {

// Starts the program at login for the current user, with the argument "--hidden".
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // true/false, or the system's error text.
  virtual std::variant<bool, std::string> is_enabled() = 0;
  // nullopt on success, else the system's error text.
  virtual std::optional<std::string> enable() = 0;
  virtual std::optional<std::string> disable() = 0;
  // At start-up: an item that is on but would start a program an update
  // removes (or one that is gone) is written again for this copy. Errors are
  // ignored; the switch then shows what the item really does.
  virtual void repair() {}
};

}  // namespace lirra::platform
