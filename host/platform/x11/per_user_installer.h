#pragma once
#include <filesystem>

#include "platform/updates.h"

namespace lirra::platform::x11 {

// Updates of the per-user install: every version in a folder of its own under
// one root (~/.local/lib/lirra/<version>/bin/lirra, …), and the link `current` naming the
// one the launcher starts. A new version is unpacked beside the running one and
// `current` is switched in one rename, so at every moment a complete program is
// current; the old folder goes once the new version has started.
class PerUserInstaller final : public SelfInstaller {
 public:
  // `program` is the running executable, links resolved.
  explicit PerUserInstaller(std::filesystem::path program);

  InstallPlace place() const override;
  std::optional<std::string> install_and_start(const Bytes& archive, const std::string& version) override;
  void forget_old_versions() override;

 private:
  std::optional<std::string> unpack(const Bytes& archive, const std::filesystem::path& into) const;
  std::optional<std::string> switch_current(const std::string& version) const;
  std::optional<std::string> start_after_exit(const std::filesystem::path& program) const;

  std::filesystem::path program_;
  std::filesystem::path version_dir_;  // the running version's folder
  std::filesystem::path root_;  // the folder that holds the versions and `current`
};

}  // namespace lirra::platform::x11
