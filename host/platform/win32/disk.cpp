#include <io.h>

#include <cerrno>
#include <system_error>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace lirra::platform::win32 {

std::optional<std::string> Win32Disk::flush_to_disk(std::FILE* file) {
  // The C runtime's buffer first, then the system's cache of the file.
  if (std::fflush(file) != 0) return std::generic_category().message(errno);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return error_text(ERROR_INVALID_HANDLE);
  if (!FlushFileBuffers(handle)) return error_text(GetLastError());
  return std::nullopt;
}

}  // namespace lirra::platform::win32
