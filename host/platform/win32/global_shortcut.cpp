/*
 * Turns an Accelerator into a Windows hot key and registers it on a hidden message-only window.
 * hot_key_of maps the modifier flags and key name to a virtual key. register_shortcut gives each
 * registration a fresh id from next_id_ and records it in ids_, so unregister_all and the
 * destructor can release them. WM_HOTKEY reaches window_procedure, which finds the object through
 * GWLP_USERDATA and calls on_press_ whichever shortcut fired.
 */
#include <cctype>
#include <map>
#include <string>

#include "platform/win32/hidden_window.h"
#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"LirraGlobalShortcut";

std::optional<UINT> named_key(const std::string& key) {
  static const std::map<std::string, UINT> kNamed{
      {"Space", VK_SPACE},   {"Enter", VK_RETURN}, {"Tab", VK_TAB},         {"Escape", VK_ESCAPE},
      {"Backspace", VK_BACK}, {"Delete", VK_DELETE}, {"Insert", VK_INSERT}, {"Home", VK_HOME},
      {"End", VK_END},       {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},   {"Up", VK_UP},
      {"Down", VK_DOWN},     {"Left", VK_LEFT},    {"Right", VK_RIGHT},     {"PrintScreen", VK_SNAPSHOT},
      {"Pause", VK_PAUSE},
  };
  if (auto it = kNamed.find(key); it != kNamed.end()) return it->second;
  // Only "Numpad" followed by one digit qualifies: "Numpad7" gives VK_NUMPAD0 + 7.
  if (key.starts_with("Numpad") && key.size() == 7 && key[6] >= '0' && key[6] <= '9')
    return static_cast<UINT>(VK_NUMPAD0 + (key[6] - '0'));
  // Accepts "F" with one or two digits, then range-checks the number: "F12" gives VK_F1 + 11,
  // while "F25" and "F0" are refused.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1])) &&
      std::isdigit(static_cast<unsigned char>(key.back()))) {
    const int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24) return static_cast<UINT>(VK_F1 + number - 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<HotKey> hot_key_of(const Accelerator& accelerator) {
  HotKey hot_key;
  // Holding the keys down does not repeat the press.
  hot_key.modifiers = MOD_NOREPEAT;
  if (accelerator.control) hot_key.modifiers |= MOD_CONTROL;
  if (accelerator.alt) hot_key.modifiers |= MOD_ALT;
  if (accelerator.shift) hot_key.modifiers |= MOD_SHIFT;
  if (accelerator.super) hot_key.modifiers |= MOD_WIN;
  const std::string& key = accelerator.key;
  if (auto named = named_key(key)) {
    hot_key.key = *named;
  } else if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
    hot_key.key = static_cast<UINT>(key[0]);  // letters and digits are their own virtual keys
  } else if (key.size() == 1 && key[0] > 0x20 && key[0] < 0x7f) {
    // Punctuation lives on different keys in different layouts: ask the
    // current one. A symbol on the shifted level ("!" on the 1 key) needs Shift.
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(key[0]));
    if (scan == -1) return std::nullopt;
    // The low byte is the virtual key. The high byte's bits 1, 2 and 4 ask for Shift, Control and
    // Alt, and these are added to the modifiers already chosen.
    hot_key.key = LOBYTE(scan);
    const BYTE shift_state = HIBYTE(scan);
    if (shift_state & 1) hot_key.modifiers |= MOD_SHIFT;
    if (shift_state & 2) hot_key.modifiers |= MOD_CONTROL;
    if (shift_state & 4) hot_key.modifiers |= MOD_ALT;
  } else {
    return std::nullopt;
  }
  return hot_key;
}

Win32GlobalShortcut::Win32GlobalShortcut() {
  window_ = make_hidden_window(kWindowClass, &Win32GlobalShortcut::window_procedure, this);
}

Win32GlobalShortcut::~Win32GlobalShortcut() {
  unregister_all();
  if (window_) DestroyWindow(window_);
}

void Win32GlobalShortcut::set_on_press(std::function<void()> on_press) { on_press_ = std::move(on_press); }

bool Win32GlobalShortcut::register_shortcut(const Accelerator& accelerator) {
  if (!window_) return false;
  const auto hot_key = hot_key_of(accelerator);
  if (!hot_key) return false;  // this keyboard has no such key
  // The id is used up even when registration fails, so ids stay unique within this object.
  const int id = next_id_++;
  // Refused when another program holds the combination.
  if (!RegisterHotKey(window_, id, hot_key->modifiers, hot_key->key)) return false;
  ids_.push_back(id);
  return true;
}

void Win32GlobalShortcut::unregister_all() {
  for (int id : ids_) UnregisterHotKey(window_, id);
  ids_.clear();
}

LRESULT CALLBACK Win32GlobalShortcut::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_HOTKEY) {
    // The constructor passes this to make_hidden_window, which stores it in GWLP_USERDATA for this
    // lookup.
    auto* self = reinterpret_cast<Win32GlobalShortcut*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->on_press_) self->on_press_();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lirra::platform::win32
