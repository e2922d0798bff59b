#pragma once
// The hidden windows the backend keeps: the system hands hot keys, clipboard
// ownership, setting broadcasts and cross-thread calls to a window.
#include <windows.h>

namespace lirra::platform::win32 {

enum class HiddenWindow {
  // Receives only messages sent to it (hot keys, clipboard ownership, posted calls).
  MessageOnly,
  // A top-level window never shown: broadcasts such as WM_SETTINGCHANGE skip message-only ones.
  TopLevel,
};

// Registers `class_name` with `procedure` (a second registration fails
// harmlessly) and makes a window of it that no one sees; null when the system
// refuses. With `owner`, GWLP_USERDATA points at it, for the procedure.
HWND make_hidden_window(const wchar_t* class_name, WNDPROC procedure, void* owner = nullptr,
                        HiddenWindow kind = HiddenWindow::MessageOnly);

}  // namespace lirra::platform::win32
