// The app mode of Windows' personalisation settings, in Wine's registry, and
// the WM_SETTINGCHANGE broadcast that tells of its changes.
#include <gtest/gtest.h>

#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {
namespace {

void set_light_theme(std::optional<DWORD> value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Win32Appearance::kPersonalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  if (value)
    RegSetValueExW(key, Win32Appearance::kAppsUseLightTheme, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value),
                   sizeof(DWORD));
  else
    RegDeleteValueW(key, Win32Appearance::kAppsUseLightTheme);
  RegCloseKey(key);
}

// What Windows does when the user changes a setting: every top-level window
// hears of it.
void broadcast_setting_change() {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                      SMTO_ABORTIFHUNG, 2000, &result);
}

class AppMode : public ::testing::Test {
 protected:
  void TearDown() override { set_light_theme(std::nullopt); }
};

TEST_F(AppMode, IsReadAsLightDarkOrNoPreference) {
  set_light_theme(std::nullopt);
  Win32Appearance appearance;
  EXPECT_EQ(appearance.color_scheme(), std::nullopt);
  const std::vector<std::pair<DWORD, std::string>> cases{{0, "dark"}, {1, "light"}};
  for (const auto& [value, name] : cases) {
    set_light_theme(value);
    EXPECT_EQ(appearance.color_scheme(), name) << value;
  }
}

TEST_F(AppMode, AChangeIsPassedOnOnceWhenWindowsAnnouncesIt) {
  set_light_theme(1);
  Win32Appearance appearance;
  int changes = 0;
  appearance.set_on_change([&] { ++changes; });
  set_light_theme(0);
  EXPECT_EQ(changes, 0) << "nothing is announced until Windows broadcasts";
  broadcast_setting_change();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(appearance.color_scheme(), "dark");
  broadcast_setting_change();  // another setting changed: the mode did not
  EXPECT_EQ(changes, 1);
  set_light_theme(std::nullopt);
  broadcast_setting_change();
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace lirra::platform::win32
