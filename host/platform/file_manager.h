#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace lirra::platform {

// The desktop's file manager.
class FileManager {
 public:
  virtual ~FileManager() = default;
  // Opens the folder of `file` with the file selected, without waiting for the
  // file manager; answers the system's error text when it cannot be started.
  virtual std::optional<std::string> reveal(const std::filesystem::path& file) = 0;
};

}  // namespace lirra::platform
