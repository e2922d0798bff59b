#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace lirra::platform {

// The desktop's file manager, asked to show one file to the user.
class FileManager {
 public:
  virtual ~FileManager() = default;
  // Opens the file's folder with the file selected where the file manager can
  // do that, else the folder alone. Does not wait for the window; answers the
  // system's error text when nothing could be started.
  virtual std::optional<std::string> show_item(const std::filesystem::path& file) = 0;
};

}  // namespace lirra::platform
