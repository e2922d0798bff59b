// Known folders and the environment as Wine's user profile has them.
#include <gtest/gtest.h>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace lirra::platform::win32 {
namespace {

// GetEnvironmentVariableW returns the count of characters copied without the terminator, so the
// string takes exactly the value; an unset variable gives 0 and so an empty path.
std::filesystem::path environment_path(const wchar_t* name) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH);
  return std::filesystem::path(std::wstring(buffer, length));
}

// Config must be the roaming APPDATA folder and data the local LOCALAPPDATA folder, and each of
// the four must exist as an absolute directory.
TEST(Win32Folders, AreTheUsersApplicationDataDownloadsAndTemp) {
  Win32Folders folders;
  const auto config = folders.config_home();
  const auto data = folders.data_home();
  const auto downloads = folders.downloads();
  const auto temp = folders.temp();
  ASSERT_TRUE(config && data && downloads && temp);
  EXPECT_EQ(*config, environment_path(L"APPDATA"));
  EXPECT_EQ(*data, environment_path(L"LOCALAPPDATA"));
  EXPECT_NE(*config, *data) << "roaming and local data are two folders";
  EXPECT_EQ(downloads->filename(), L"Downloads");
  for (const auto& folder : {*config, *data, *downloads, *temp}) {
    EXPECT_TRUE(folder.is_absolute()) << folder;
    // A trailing separator leaves has_filename false, and such a path would not compare equal to
    // the environment's value.
    EXPECT_TRUE(folder.has_filename()) << folder << " ends with a separator";
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
}

TEST(Win32Folders, CacheIsLocalDataAndThereIsNoLogoutFolder) {
  Win32Folders folders;
  const auto cache = folders.cache_home();
  ASSERT_TRUE(cache);
  EXPECT_EQ(*cache, environment_path(L"LOCALAPPDATA"));
  // Cache shares the local data folder, and runtime must give no value at all.
  EXPECT_FALSE(folders.runtime());
}

TEST(Win32Environment, ReadsVariablesAndTheComputerName) {
  Win32Environment environment;
  SetEnvironmentVariableW(L"LIRRA_TEST_VALUE", L"Grüße");
  SetEnvironmentVariableW(L"LIRRA_TEST_EMPTY", L"");
  EXPECT_EQ(environment.variable("LIRRA_TEST_VALUE"), "Grüße");
  EXPECT_EQ(environment.variable("LIRRA_TEST_EMPTY"), "");
  // A variable set to empty must read as "", while one never set must read as no value; the two
  // cases differ.
  EXPECT_FALSE(environment.variable("LIRRA_TEST_NOT_SET"));
  const auto name = environment.host_name();
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, environment.variable("COMPUTERNAME"));
  EXPECT_EQ(environment.os_name(), "windows");
}

}  // namespace
}  // namespace lirra::platform::win32
