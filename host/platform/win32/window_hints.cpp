#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {

void Win32WindowHints::skip_taskbar(std::uint64_t native_window) {
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(native_window));
  if (!IsWindow(window)) return;
  // A tool window has no task bar button and is left out of Alt+Tab.
  LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  style = (style | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW);
  SetWindowLongPtrW(window, GWL_EXSTYLE, style);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace lirra::platform::win32
