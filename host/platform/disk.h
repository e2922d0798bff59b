#pragma once
#include <cstdio>
#include <optional>
#include <string>

namespace lirra::platform {

// The disk under the program's files.
class Disk {
 public:
  virtual ~Disk() = default;
  // Pushes an open file's written bytes through the system's caches onto the
  // disk, so that a received file is whole on disk before it gets its final
  // name. Answers the system's error text on failure.
  virtual std::optional<std::string> flush_to_disk(std::FILE* file) = 0;
};

}  // namespace lirra::platform
