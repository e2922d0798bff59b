// Start at login as the HKCU Run value, in Wine's registry.
#include <gtest/gtest.h>

#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {
namespace {

// The per-user Run key under HKEY_CURRENT_USER, which both the item and these tests touch.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// RRF_RT_ANY accepts any value type so a wrong type can be reported; size is in bytes, and a value
// too big for 1024 characters reads as absent like a missing one.
std::optional<std::wstring> run_value(const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_ANY, &type, buffer, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ) return L"<not REG_SZ>";
  return std::wstring(buffer);
}

TEST(Win32LoginItem, EnableWritesTheQuotedProgramWithHiddenAndDisableRemovesIt) {
  Win32LoginItem item(L"Lirra test", L"C:\\Program Files\\Lirra\\lirra.exe");
  // Disabling first clears any value left by an earlier run, and must succeed even when nothing is
  // there.
  ASSERT_FALSE(item.disable());
  EXPECT_EQ(std::get<bool>(item.is_enabled()), false);

  ASSERT_FALSE(item.enable());
  // The path is quoted because it holds a space, and --hidden follows it.
  EXPECT_EQ(run_value(L"Lirra test"), L"\"C:\\Program Files\\Lirra\\lirra.exe\" --hidden");
  EXPECT_EQ(std::get<bool>(item.is_enabled()), true);
  ASSERT_FALSE(item.enable()) << "enabling twice is fine";

  ASSERT_FALSE(item.disable());
  EXPECT_FALSE(run_value(L"Lirra test"));
  EXPECT_EQ(std::get<bool>(item.is_enabled()), false);
  EXPECT_FALSE(item.disable()) << "an item that is not there is already off";
}

TEST(Win32LoginItem, OtherRunValuesAreLeftAlone) {
  HKEY key = nullptr;
  // RegCreateKeyExW opens the Run key, creating it when absent.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
  const wchar_t other[] = L"other.exe";
  // sizeof other counts the terminating null, as REG_SZ data should.
  RegSetValueExW(key, L"Other", 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other);
  RegCloseKey(key);
  Win32LoginItem item(L"Lirra test", L"C:\\lirra.exe");
  ASSERT_FALSE(item.enable());
  ASSERT_FALSE(item.disable());
  EXPECT_EQ(run_value(L"Other"), L"other.exe");
  // Removes the foreign value so later runs start without it.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Other");
}

}  // namespace
}  // namespace lirra::platform::win32
