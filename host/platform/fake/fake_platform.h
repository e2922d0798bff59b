#pragma once
// In-memory doubles of the platform interfaces, for unit tests of the core.
#include <map>
#include <string>
#include <vector>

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

}  // namespace lirra::platform::fake
