#pragma once
// The Linux/X11 backend of the platform interfaces.
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/window_hints.h"

namespace lirra::platform::x11 {

class XdgFolders final : public KnownFolders {
 public:
  XdgFolders();
  std::optional<std::filesystem::path> config_home() const override;
  std::optional<std::filesystem::path> data_home() const override;
  std::optional<std::filesystem::path> downloads() const override;
  std::optional<std::filesystem::path> temp() const override;

 private:
  std::optional<std::filesystem::path> downloads_;
};

class LinuxEnvironment final : public Environment {
 public:
  std::optional<std::string> variable(const std::string& name) const override;
  std::optional<std::string> host_name() const override;
  std::string os_name() const override { return "linux"; }
};

// xdg-open, started directly with the address as its single argument.
class XdgUrlOpener final : public UrlOpener {
 public:
  std::optional<std::string> open(const std::string& url) override;
};

class X11WindowHints final : public WindowHints {
 public:
  void skip_taskbar(std::uint64_t native_window) override;
};

}  // namespace lirra::platform::x11
