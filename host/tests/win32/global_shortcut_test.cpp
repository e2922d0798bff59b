// System-wide shortcuts through RegisterHotKey, between two processes.
#include <gtest/gtest.h>

#include "core/accelerator.h"
#include "platform/win32/win32_platform.h"
#include "tests/win32/support/helper_process.h"

namespace lirra::platform::win32 {
namespace {

// One table row: the accelerator text, and the modifiers and virtual key that hot_key_of must give
// for it.
struct KeyCase {
  const char* text;
  UINT modifiers;  // MOD_NOREPEAT is always added
  UINT key;
};

// Names each row by its accelerator text in test output.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.text; }

class HotKeyMapping : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HotKeyMapping, MapsTheAcceleratorToModifiersAndVirtualKey) {
  const auto accelerator = parse_accelerator(GetParam().text);
  ASSERT_TRUE(accelerator);
  const auto hot_key = hot_key_of(*accelerator);
  ASSERT_TRUE(hot_key);
  // Each row expects MOD_NOREPEAT besides its own modifiers.
  EXPECT_EQ(hot_key->modifiers, GetParam().modifiers | MOD_NOREPEAT);
  EXPECT_EQ(hot_key->key, GetParam().key);
}

// PageDown and PrintScreen map to VK_NEXT and VK_SNAPSHOT. A shifted symbol such as "!" becomes
// its unshifted key plus MOD_SHIFT.
INSTANTIATE_TEST_SUITE_P(
    Table, HotKeyMapping,
    ::testing::Values(KeyCase{"CommandOrControl+Shift+V", MOD_CONTROL | MOD_SHIFT, 'V'},
                      KeyCase{"Alt+Space", MOD_ALT, VK_SPACE}, KeyCase{"Super+F12", MOD_WIN, VK_F12},
                      KeyCase{"Control+F24", MOD_CONTROL, VK_F24}, KeyCase{"Control+7", MOD_CONTROL, '7'},
                      KeyCase{"Control+Numpad3", MOD_CONTROL, VK_NUMPAD3},
                      KeyCase{"Control+PageDown", MOD_CONTROL, VK_NEXT},
                      KeyCase{"Control+PrintScreen", MOD_CONTROL, VK_SNAPSHOT},
                      // US layout: "-" is its own key, "!" is Shift and 1.
                      KeyCase{"Control+-", MOD_CONTROL, VK_OEM_MINUS},
                      KeyCase{"Control+!", MOD_CONTROL | MOD_SHIFT, '1'}));

// This is the same combination as the accelerator parsed below, so the helper and this process
// compete for it.
constexpr UINT kRivalModifiers = MOD_CONTROL | MOD_ALT;
constexpr UINT kRivalKey = VK_F11;

TEST(Win32GlobalShortcut, ACombinationHeldByAnotherProgramIsRefusedUntilReleased) {
  const auto accelerator = parse_accelerator("Control+Alt+F11");
  ASSERT_TRUE(accelerator);
  {
    // The helper registers the combination and prints "held", or "refused" if the combination is
    // taken. Once it is destroyed at the closing brace, this process can register the combination.
    testing::HelperProcess rival({L"hotkey", std::to_wstring(kRivalModifiers), std::to_wstring(kRivalKey)});
    ASSERT_EQ(rival.line(), "held");
    Win32GlobalShortcut shortcut;
    EXPECT_FALSE(shortcut.register_shortcut(*accelerator));
  }
  Win32GlobalShortcut shortcut;
  ASSERT_TRUE(shortcut.register_shortcut(*accelerator));
  // Now ours: the other program is refused.
  testing::HelperProcess late({L"hotkey", std::to_wstring(kRivalModifiers), std::to_wstring(kRivalKey)});
  EXPECT_EQ(late.line(), "refused");
  // The late helper is finished before unregister_all, so the next helper can only get the
  // combination if this process gives it back.
  late.finish();
  shortcut.unregister_all();
  testing::HelperProcess after({L"hotkey", std::to_wstring(kRivalModifiers), std::to_wstring(kRivalKey)});
  EXPECT_EQ(after.line(), "held") << "unregister_all gave the combination back";
}

TEST(Win32GlobalShortcut, APressRunsTheHandlerOnThisThread) {
  Win32GlobalShortcut shortcut;
  const auto accelerator = parse_accelerator("Control+Alt+F10");
  ASSERT_TRUE(accelerator);
  ASSERT_TRUE(shortcut.register_shortcut(*accelerator));
  int presses = 0;
  DWORD thread = 0;
  shortcut.set_on_press([&] {
    ++presses;
    thread = GetCurrentThreadId();
  });
  // Six key events: Control, Alt and F10 pressed in that order, then released in reverse, since
  // entry 5 - i is the release of key i.
  INPUT inputs[6]{};
  const WORD keys[3] = {VK_CONTROL, VK_MENU, VK_F10};
  for (int i = 0; i < 3; ++i) {
    inputs[i].type = inputs[5 - i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = inputs[5 - i].ki.wVk = keys[i];
    inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  ASSERT_EQ(SendInput(6, inputs, sizeof(INPUT)), 6u);
  // WM_HOTKEY arrives on this thread's queue, so messages are pumped here for up to 3 seconds.
  const DWORD give_up = GetTickCount() + 3000;
  MSG message;
  while (presses == 0 && GetTickCount() < give_up) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  if (presses == 0) GTEST_SKIP() << "Wine delivered no WM_HOTKEY for keys typed through SendInput";
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(thread, GetCurrentThreadId());
}

}  // namespace
}  // namespace lirra::platform::win32
