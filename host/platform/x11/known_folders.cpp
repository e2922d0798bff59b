#include "platform/x11/x11_platform.h"

#include <cstdlib>

namespace lirra::platform::x11 {

namespace {

// XDG base directories: the variable when it holds an absolute path, else the
// default under HOME.
std::optional<std::filesystem::path> xdg(const char* variable, const char* fallback_under_home) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return std::filesystem::path(value);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home) / fallback_under_home;
}

}  // namespace

std::optional<std::filesystem::path> XdgFolders::config_home() const { return xdg("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> XdgFolders::data_home() const { return xdg("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> XdgFolders::downloads() const {
  // The user-dirs file names the Downloads folder in the user's language; the
  // toolkit reads it for us.
  return downloads_;
}

std::optional<std::filesystem::path> XdgFolders::temp() const {
  if (const char* value = std::getenv("TMPDIR"); value && value[0] == '/') return std::filesystem::path(value);
  return std::filesystem::path("/tmp");
}

std::optional<std::filesystem::path> XdgFolders::runtime() const {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && value[0] == '/') return std::filesystem::path(value);
  return std::nullopt;
}

std::optional<std::filesystem::path> XdgFolders::cache_home() const { return xdg("XDG_CACHE_HOME", ".cache"); }

}  // namespace lirra::platform::x11
