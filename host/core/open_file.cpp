#include "core/open_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#endif

namespace lirra {

#ifdef _WIN32

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  std::string_view given(mode);
  std::wstring wide_mode(given.begin(), given.end());
  if (given.find('x') == std::string_view::npos) return _wfopen(path.c_str(), wide_mode.c_str());
  // Not every C runtime knows "x"; an exclusive create through _wopen does
  // the same on all of them.
  std::erase(wide_mode, L'x');
  const int descriptor = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  std::FILE* file = _wfdopen(descriptor, wide_mode.c_str());
  if (!file) _close(descriptor);
  return file;
}

#else

std::FILE* open_file(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

#endif

}  // namespace lirra
