#pragma once
// The Linux/X11 backend of the platform interfaces.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/window_hints.h"

namespace lirra::platform::x11 {

// The services every Linux desktop shares whatever its display system:
// folders, environment, links, login item, pictures, file manager, folder
// dialog, disk, HTTPS, installer, appearance and the Secret Service. The
// Wayland backend builds on the same.
void add_desktop_services(Platform& platform);

// Everything for a session with an X server.
Platform make_x11_platform();

class XdgFolders final : public KnownFolders {
 public:
  XdgFolders();
  std::optional<std::filesystem::path> config_home() const override;
  std::optional<std::filesystem::path> data_home() const override;
  std::optional<std::filesystem::path> downloads() const override;
  std::optional<std::filesystem::path> temp() const override;
  std::optional<std::filesystem::path> runtime() const override;
  std::optional<std::filesystem::path> cache_home() const override;

 private:
  std::optional<std::filesystem::path> downloads_;
};

// POSIX folders with mode 0700, owned by the effective user.
class PosixPrivateFolders final : public PrivateFolders {
 public:
  bool create(const std::filesystem::path& path) override;
  bool is_private(const std::filesystem::path& path) override;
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

// Shows a saved file through the session bus's org.freedesktop.FileManager1,
// else opens its folder with `opener`.
class FreedesktopFileManager final : public FileManager {
 public:
  explicit FreedesktopFileManager(UrlOpener& opener) : opener_(opener) {}
  std::optional<std::string> show_item(const std::filesystem::path& file) override;

 private:
  UrlOpener& opener_;
};

class PosixDisk final : public Disk {
 public:
  std::optional<std::string> flush_to_disk(std::FILE* file) override;
};

// The toolkit's folder dialog.
class QtFolderPicker final : public FolderPicker {
 public:
  std::optional<std::filesystem::path> choose_folder(const std::string& title) override;
};

class X11WindowHints final : public WindowHints {
 public:
  void skip_taskbar(std::uint64_t native_window) override;
};

// Global shortcuts as passive key grabs on the root window, through the
// toolkit's own X connection so presses arrive on the UI thread.
class X11GlobalShortcut final : public GlobalShortcut {
 public:
  X11GlobalShortcut();
  ~X11GlobalShortcut() override;
  bool register_shortcut(const Accelerator& accelerator) override;
  void unregister_all() override;
  void set_on_press(std::function<void()> on_press) override;

 private:
  class EventFilter;
  struct Grab {
    std::uint32_t root;
    std::uint8_t code;
    std::uint16_t mods;
    std::uint16_t locks[4];
  };
  void release(const Grab& grab);
  bool handle(void* xcb_event);  // an xcb_generic_event_t

  std::unique_ptr<EventFilter> filter_;
  std::vector<Grab> grabs_;
  std::function<void()> on_press_;
  bool key_down_ = false;
  std::uint32_t last_release_ = 0;
};

// The active window as the window manager publishes it (_NET_ACTIVE_WINDOW).
class X11ActiveWindow final : public ActiveWindow {
 public:
  std::optional<std::uint64_t> active() override;
  bool activate(std::uint64_t window) override;
};

// Start at login as an XDG autostart entry of the current user. The entry
// starts the install's stable path, never a folder an update removes.
class XdgLoginItem final : public LoginItem {
 public:
  // `program` is the running executable, links resolved.
  XdgLoginItem(const KnownFolders& folders, std::filesystem::path program);
  std::variant<bool, std::string> is_enabled() override;
  std::optional<std::string> enable() override;
  std::optional<std::string> disable() override;
  void repair() override;

 private:
  std::optional<std::filesystem::path> entry_path() const;
  std::string stable_program() const;
  const KnownFolders& folders_;
  std::filesystem::path program_;
};

}  // namespace lirra::platform::x11
