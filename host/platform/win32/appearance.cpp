// The light or dark choice of Windows' personalisation settings ("Choose your
// app mode"), kept current through the WM_SETTINGCHANGE broadcast that
// Windows sends to every top-level window when it changes.
#include "platform/win32/hidden_window.h"
#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"LirraAppearance";

}  // namespace

std::optional<std::string> Win32Appearance::read() const {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;  // never chosen: the system states no preference
  return value ? "light" : "dark";
}

Win32Appearance::Win32Appearance() : last_(read()) {
  window_ = make_hidden_window(kWindowClass, &Win32Appearance::window_procedure, this, HiddenWindow::TopLevel);
}

Win32Appearance::~Win32Appearance() {
  if (window_) DestroyWindow(window_);
}

std::optional<std::string> Win32Appearance::color_scheme() const { return read(); }

void Win32Appearance::set_on_change(std::function<void()> handler) { on_change_ = std::move(handler); }

void Win32Appearance::setting_changed() {
  // The broadcast names no value reliably (and is sent for many settings):
  // only a real change of the choice is passed on.
  auto now = read();
  if (now == last_) return;
  last_ = std::move(now);
  if (on_change_) on_change_();
}

LRESULT CALLBACK Win32Appearance::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTINGCHANGE) {
    if (auto* self = reinterpret_cast<Win32Appearance*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->setting_changed();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lirra::platform::win32
