#pragma once
// In-memory doubles of the platform interfaces, for unit tests of the core.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/disk.h"
#include "platform/file_manager.h"
#include "platform/folder_picker.h"
#include "platform/platform.h"

namespace lirra::platform::fake {

class FakeUrlOpener final : public UrlOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    opened.push_back(url);
    return failure;
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

class FakeFolders final : public KnownFolders {
 public:
  std::optional<std::filesystem::path> config_home() const override { return config; }
  std::optional<std::filesystem::path> data_home() const override { return data; }
  std::optional<std::filesystem::path> downloads() const override { return download; }
  std::optional<std::filesystem::path> temp() const override { return temporary; }
  std::optional<std::filesystem::path> runtime() const override { return run; }
  std::optional<std::filesystem::path> cache_home() const override { return cache; }
  std::optional<std::filesystem::path> config, data, download, temporary, run, cache;
};

// Private folders on the real file system, with the owner played: folders in
// `foreign` count as another user's.
class FakePrivateFolders final : public PrivateFolders {
 public:
  bool create(const std::filesystem::path& path) override {
    std::error_code error;
    if (!std::filesystem::create_directory(path, error) || error) return false;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
    if (!error) closed.insert(path);
    return !error;
  }
  bool is_private(const std::filesystem::path& path) override {
    if (foreign.count(path)) return false;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::is_directory(status)) return false;
    using std::filesystem::perms;
    // A folder this double never closed counts as open, also where the file
    // system has no owner-only modes to show it (Windows).
    if (!closed.count(path) || (status.permissions() & (perms::group_all | perms::others_all)) != perms::none)
      std::filesystem::permissions(path, perms::owner_all, error);
    if (!error) closed.insert(path);
    return !error;
  }
  // Folders made private, or closed, through this double.
  std::set<std::filesystem::path> closed;
  std::set<std::filesystem::path> foreign;
};

class FakeEnvironment final : public Environment {
 public:
  std::optional<std::string> variable(const std::string& name) const override {
    auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> host_name() const override { return host; }
  std::string os_name() const override { return os; }
  std::map<std::string, std::string> variables;
  std::optional<std::string> host;
  std::string os = "linux";
};

// A login item held in memory; `failure` makes every operation fail with it.
class FakeLoginItem final : public LoginItem {
 public:
  std::variant<bool, std::string> is_enabled() override {
    ++questions;
    if (failure) return *failure;
    return enabled;
  }
  std::optional<std::string> enable() override { return change(true); }
  std::optional<std::string> disable() override { return change(false); }
  void repair() override { ++repairs; }

  bool enabled = false;
  int repairs = 0;
  std::optional<std::string> failure;
  int questions = 0;
  int changes = 0;

 private:
  std::optional<std::string> change(bool on) {
    ++changes;
    if (failure) return failure;
    enabled = on;
    return std::nullopt;
  }
};

// Shortcuts "held" in memory; combinations listed in `taken` belong to
// another program and are refused.
class FakeGlobalShortcut final : public GlobalShortcut {
 public:
  bool register_shortcut(const Accelerator& accelerator) override {
    for (const auto& other : taken)
      if (other == accelerator) return false;
    held.push_back(accelerator);
    return true;
  }
  void unregister_all() override {
    held.clear();
    ++unregistrations;
  }
  void set_on_press(std::function<void()> handler) override { on_press = std::move(handler); }
  // What a press of a held combination would do.
  void press() {
    if (!held.empty() && on_press) on_press();
  }

  std::vector<Accelerator> taken;
  std::vector<Accelerator> held;
  int unregistrations = 0;
  std::function<void()> on_press;
};

class FakeActiveWindow final : public ActiveWindow {
 public:
  std::optional<std::uint64_t> active() override { return current; }
  bool activate(std::uint64_t window) override {
    activated.push_back(window);
    current = window;
    return true;
  }
  std::optional<std::uint64_t> current;
  std::vector<std::uint64_t> activated;
};

// Answers each folder prompt with `answer` (nothing: the user cancels) and
// keeps the titles it was shown.
class FakeFolderPicker final : public FolderPicker {
 public:
  std::optional<std::filesystem::path> choose_folder(const std::string& title) override {
    titles.push_back(title);
    return answer;
  }
  std::optional<std::filesystem::path> answer;
  std::vector<std::string> titles;
};

// Tests need the bytes in the file, not on the platter; `failure` makes every
// flush fail with it.
class FakeDisk final : public Disk {
 public:
  std::optional<std::string> flush_to_disk(std::FILE* file) override {
    ++flushes;
    if (failure) return failure;
    if (std::fflush(file) != 0) return std::string("cannot flush the file");
    return std::nullopt;
  }
  int flushes = 0;
  std::optional<std::string> failure;
};

class FakeFileManager final : public FileManager {
 public:
  std::optional<std::string> show_item(const std::filesystem::path& file) override {
    shown.push_back(file);
    return failure;
  }
  std::vector<std::filesystem::path> shown;
  std::optional<std::string> failure;
};

}  // namespace lirra::platform::fake
