#pragma once
// In-memory doubles of the platform interfaces, for unit tests of the core.
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace lirra::platform::fake {

// A credential store held in memory. `log` records every call in order
// ("write identity.0", "remove identity.count", …); `refuse_write` makes the
// write of that user name fail with "refused".
class FakeCredentialStore final : public CredentialStore {
 public:
  std::variant<std::string, Error> read(const std::string& service, const std::string& user) override {
    log.push_back("read " + user);
    auto it = entries.find({service, user});
    if (it == entries.end()) return Error{kNoEntryText, true};
    return it->second;
  }
  std::optional<Error> write(const std::string& service, const std::string& user, const std::string& secret) override {
    log.push_back("write " + user);
    if (refuse_write == user) return Error{"refused", false};
    entries[{service, user}] = secret;
    return std::nullopt;
  }
  std::optional<Error> remove(const std::string& service, const std::string& user) override {
    log.push_back("remove " + user);
    if (entries.erase({service, user}) == 0) return Error{kNoEntryText, true};
    return std::nullopt;
  }
  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::vector<std::string> log;
  std::optional<std::string> refuse_write;
};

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
  std::optional<std::filesystem::path> config, data, download, temporary;
};

class FakeEnvironment final : public Environment {
 public:
  std::optional<std::string> variable(const std::string& name) const override {
    auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> host_name() const override { return host; }
  std::string os_name() const override { return "linux"; }
  std::map<std::string, std::string> variables;
  std::optional<std::string> host;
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

  bool enabled = false;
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

}  // namespace lirra::platform::fake
