/*
 * Registers a window class and creates one invisible window of it for the backend's message
 * handling.
 */
#include "platform/win32/hidden_window.h"

namespace lirra::platform::win32 {

HWND make_hidden_window(const wchar_t* class_name, WNDPROC procedure, void* owner, HiddenWindow kind) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name;
  RegisterClassExW(&window_class);
  // TopLevel makes a zero-sized popup tool window that is never shown; MessageOnly gives the
  // window HWND_MESSAGE as its parent.
  const HWND window = kind == HiddenWindow::TopLevel
                          ? CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                            instance, nullptr)
                          : CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  // The owner is stored only when the window exists and an owner was given.
  if (window && owner) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return window;
}

}  // namespace lirra::platform::win32
