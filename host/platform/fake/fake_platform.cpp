// The fake backend is header-only so far; this unit gives its library a body.
#include "platform/fake/fake_platform.h"

#include "platform/disk.h"

namespace lirra::platform {

// Tests need the bytes in the file, not on the platter.
std::optional<std::string> flush_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0) return std::string("cannot flush the file");
  return std::nullopt;
}

}  // namespace lirra::platform
