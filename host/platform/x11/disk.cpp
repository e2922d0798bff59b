/*
 * Flushes the stream's buffer to the kernel, then fsyncs it to the device; returns errno's message
 * on failure, nullopt on success.
 */
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

std::optional<std::string> PosixDisk::flush_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) return std::generic_category().message(errno);
  return std::nullopt;
}

}  // namespace lirra::platform::x11
