#pragma once
#include <filesystem>

namespace lirra::platform {

// Folders only the current user may enter, for files that must not be read
// by other accounts on a shared machine (pictures on their way to a paste).
class PrivateFolders {
 public:
  virtual ~PrivateFolders() = default;
  // Creates `path` as a new folder that only this user may enter. False when
  // something already stands there or it cannot be made; the parent must
  // exist.
  virtual bool create(const std::filesystem::path& path) = 0;
  // Whether `path` is a real folder (not a link) of this user's that nobody
  // else may enter or list. A folder of this user's that is open to others
  // is closed first.
  virtual bool is_private(const std::filesystem::path& path) = 0;
};

}  // namespace lirra::platform
