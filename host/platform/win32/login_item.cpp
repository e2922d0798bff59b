/*
 * Turns start at login on and off through one string value, named value_name_, in the current
 * user's Run key. is_enabled only asks whether such a value exists, enable creates the key when
 * needed and overwrites the value with command(), and disable deletes it; each failure comes back
 * as the system's error text.
 */
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace lirra::platform::win32 {

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

Win32LoginItem::Win32LoginItem(std::wstring value_name, std::filesystem::path program)
    : value_name_(std::move(value_name)), program_(std::move(program)) {}

std::wstring Win32LoginItem::command() const { return L"\"" + program_.wstring() + L"\" --hidden"; }

std::variant<bool, std::string> Win32LoginItem::is_enabled() {
  // Null buffers ask only whether a string value is there; what it holds is not compared with
  // command().
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, value_name_.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, nullptr);
  if (status == ERROR_SUCCESS) return true;
  if (status == ERROR_FILE_NOT_FOUND) return false;
  return error_text(static_cast<DWORD>(status));
}

std::optional<std::string> Win32LoginItem::enable() {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return error_text(static_cast<DWORD>(status));
  const std::wstring value = command();
  // The size counts the closing NUL, in bytes: a 30-character command is written as 62 bytes.
  status = RegSetValueExW(key, value_name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return error_text(static_cast<DWORD>(status));
  return std::nullopt;
}

std::optional<std::string> Win32LoginItem::disable() {
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, value_name_.c_str());
  // A value (or Run key) that is not there is already off.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return error_text(static_cast<DWORD>(status));
  return std::nullopt;
}

}  // namespace lirra::platform::win32
