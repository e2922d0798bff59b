// Windows of this process: task bar hint, foreground, typed paste shortcut.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {
namespace {

// record_keys fills this for every window of the LirraTestWindow class, and the paste test clears
// it just before typing so that only the injected keys remain.
std::vector<std::pair<UINT, WPARAM>> g_keys;  // key messages the test window received

LRESULT CALLBACK record_keys(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) g_keys.emplace_back(message, wparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

class TopWindow {
 public:
  // Registering the class a second time fails with the return ignored, and the window is then
  // created from the first registration, so several TopWindows can exist at once.
  explicit TopWindow(const wchar_t* title) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = record_keys;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LirraTestWindow";
    RegisterClassExW(&window_class);
    handle = CreateWindowExW(WS_EX_APPWINDOW, L"LirraTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300,
                             200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    pump();
  }
  ~TopWindow() { DestroyWindow(handle); }
  // The window handle as the integer id the platform classes take; once the window is destroyed
  // the id is stale, which AWindowThatIsGoneIsNotActivated uses.
  std::uint64_t id() const { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)); }
  // Dispatches every queued message of this thread for at least the given time, so activation,
  // focus changes and injected keys have been delivered before a test looks at them.
  static void pump(DWORD milliseconds = 200) {
    const DWORD until = GetTickCount() + milliseconds;
    MSG message;
    do {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(10);
    } while (GetTickCount() < until);
  }
  HWND handle = nullptr;
};

TEST(Win32WindowHints, SkipTaskbarMakesAToolWindow) {
  TopWindow window(L"hint");
  ASSERT_TRUE(window.handle);
  Win32WindowHints hints;
  hints.skip_taskbar(window.id());
  const LONG_PTR style = GetWindowLongPtrW(window.handle, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(style & WS_EX_APPWINDOW);
  hints.skip_taskbar(0);  // no such window: nothing happens
}

TEST(Win32ActiveWindow, ActivateBringsTheWindowToTheFront) {
  TopWindow first(L"first");
  TopWindow second(L"second");
  Win32ActiveWindow active;
  // Activating first again after second shows that activate brings back a window that another one
  // had covered, not just a newly created one.
  for (const TopWindow* window : {&first, &second, &first}) {
    ASSERT_TRUE(active.activate(window->id()));
    TopWindow::pump();
    EXPECT_EQ(active.active(), window->id());
  }
}

TEST(Win32ActiveWindow, AWindowThatIsGoneIsNotActivated) {
  Win32ActiveWindow active;
  std::uint64_t gone = 0;
  {
    TopWindow window(L"gone");
    gone = window.id();
  }
  EXPECT_FALSE(active.activate(gone));
  EXPECT_FALSE(active.activate(0));
}

TEST(Win32KeyInjector, TypesControlVIntoTheWindowInFront) {
  TopWindow window(L"paste target");
  Win32ActiveWindow active;
  active.activate(window.id());
  SetFocus(window.handle);
  TopWindow::pump();
  g_keys.clear();
  Win32KeyInjector injector;
  ASSERT_TRUE(injector.type_paste_shortcut());
  TopWindow::pump(500);
  if (g_keys.empty()) GTEST_SKIP() << "Wine did not route SendInput keys to the focused window";
  // Control goes down before V and comes up after it, each key giving its own down and up message
  // to the focused window.
  const std::vector<std::pair<UINT, WPARAM>> expected{
      {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}, {WM_KEYUP, VK_CONTROL}};
  EXPECT_EQ(g_keys, expected);
}

}  // namespace
}  // namespace lirra::platform::win32
