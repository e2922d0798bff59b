#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace lirra::platform {

// The system's dialog for choosing a folder.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Blocks until the user chooses (the folder) or cancels (nothing). Safe to
  // call from a worker thread: the dialog itself runs on the UI thread.
  virtual std::optional<std::filesystem::path> choose_folder(const std::string& title) = 0;
};

}  // namespace lirra::platform
