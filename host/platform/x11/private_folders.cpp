#include <sys/stat.h>
#include <unistd.h>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

bool PosixPrivateFolders::create(const std::filesystem::path& path) {
  // Made with its final mode in one step, so the folder is never open to
  // others, not even for a moment.
  if (::mkdir(path.c_str(), S_IRWXU) != 0) return false;
  return ::chmod(path.c_str(), S_IRWXU) == 0;
}

bool PosixPrivateFolders::is_private(const std::filesystem::path& path) {
  struct stat info {};
  // lstat: a link planted in the folder's place is never followed.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return true;
  return ::chmod(path.c_str(), S_IRWXU) == 0;
}

}  // namespace lirra::platform::x11
