#include "platform/win32/win32_platform.h"
// After <windows.h>, which these need.
#include <knownfolders.h>
#include <shlobj.h>

namespace lirra::platform::win32 {

namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && path && path[0]) folder = std::filesystem::path(path);
  CoTaskMemFree(path);  // also when the call failed
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> Win32Folders::config_home() const { return known_folder(FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> Win32Folders::data_home() const { return known_folder(FOLDERID_LocalAppData); }

// Windows keeps caches beside the other machine-local data (%LOCALAPPDATA%).
std::optional<std::filesystem::path> Win32Folders::cache_home() const { return known_folder(FOLDERID_LocalAppData); }

std::optional<std::filesystem::path> Win32Folders::downloads() const { return known_folder(FOLDERID_Downloads); }

std::optional<std::filesystem::path> Win32Folders::temp() const {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
  std::filesystem::path folder(std::wstring(buffer, length));
  // GetTempPathW ends the path with a backslash; the other folders have none.
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder;
}

}  // namespace lirra::platform::win32
