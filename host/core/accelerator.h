#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lirra {

// A parsed shortcut: the held modifiers and one key, described without any
// platform's key codes. `key` is a canonical name: "A"–"Z", "0"–"9", "F1"–"F24",
// a named key ("Space", "Enter", "Tab", "Escape", "Backspace", "Delete",
// "Insert", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right",
// "PrintScreen", "Pause", "Numpad0"–"Numpad9") or one ASCII punctuation
// character ("-", "=", "[", "!", "+", …).
struct Accelerator {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;

  bool operator==(const Accelerator&) const = default;
};

// Parses "Modifier+…+Key", matched without regard to letter case.
// CommandOrControl (CmdOrCtrl, …) means the Control key on this platform;
// Command/Cmd/Meta mean the Super key. Exactly one key, last; nothing else.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// Canonical text of a parsed accelerator, e.g. "Control+Shift+V".
std::string describe(const Accelerator& accelerator);

}  // namespace lirra
