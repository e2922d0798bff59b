/*
 * Reads environment variables and the computer name through the wide-character Windows calls and
 * returns them as UTF-8.
 */
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace lirra::platform::win32 {

std::optional<std::string> Win32Environment::variable(const std::string& name) const {
  const std::wstring wide_name = to_wide(name);
  // With no buffer, the call returns the size needed including the NUL.
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    // An empty variable exists; a missing one does not.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // The second call returns the length without the NUL, so the terminator is cut off: for "abc",
  // size is 4 and length is 3.
  value.resize(length);
  return to_utf8(value);
}

std::optional<std::string> Win32Environment::host_name() const {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buffer, &size) || size == 0) return std::nullopt;
  return to_utf8(std::wstring_view(buffer, size));
}

}  // namespace lirra::platform::win32
