#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {

std::optional<std::uint64_t> Win32ActiveWindow::active() {
  HWND window = GetForegroundWindow();
  if (!window) return std::nullopt;
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

bool Win32ActiveWindow::activate(std::uint64_t native_window) {
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(native_window));
  // A window that has gone away cannot be brought back; say so.
  if (!window || !IsWindow(window)) return false;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  // Windows gives the foreground only to the program that has the user's
  // input. Joining the input of the window in front for the moment of the
  // call makes this program that one; the user's own choice (the shortcut
  // press that opened Quick Pick) is what is being carried out.
  const DWORD own_thread = GetCurrentThreadId();
  HWND front = GetForegroundWindow();
  const DWORD front_thread = front ? GetWindowThreadProcessId(front, nullptr) : 0;
  const bool joined = front_thread && front_thread != own_thread && AttachThreadInput(own_thread, front_thread, TRUE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  if (joined) AttachThreadInput(own_thread, front_thread, FALSE);
  return true;
}

}  // namespace lirra::platform::win32
