#pragma once
#include <filesystem>
#include <optional>

namespace lirra::platform {

// The per-user folders the program keeps its files in. Each answers nothing
// when the system cannot name the folder.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // Settings that follow the user (prefs.json, files.json).
  virtual std::optional<std::filesystem::path> config_home() const = 0;
  // Data that stays on this machine (the web view's storage).
  virtual std::optional<std::filesystem::path> data_home() const = 0;
  virtual std::optional<std::filesystem::path> downloads() const = 0;
  virtual std::optional<std::filesystem::path> temp() const = 0;
  // The user's own short-lived folder, emptied at logout (XDG_RUNTIME_DIR).
  virtual std::optional<std::filesystem::path> runtime() const = 0;
  // Files that may be thrown away at any time.
  virtual std::optional<std::filesystem::path> cache_home() const = 0;
};

}  // namespace lirra::platform
