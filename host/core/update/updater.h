#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/events.h"
#include "core/state.h"
#include "core/update/minisign.h"
#include "core/update/release_manifest.h"
#include "core/update/update_clock.h"
#include "platform/environment.h"
#include "platform/updates.h"

namespace lirra::update {

struct UpdaterSettings {
  std::string endpoint;    // the release manifest's HTTPS address
  std::string public_key;  // minisign public key of releases (see parse_minisign_key)
  std::string current_version;
  std::vector<std::string> platform_keys;  // manifest keys for this machine, best first
};

// The build's settings; LIRRA_UPDATE_ENDPOINT and LIRRA_UPDATE_PUBKEY replace
// the endpoint and the key at start, for deployments that host their own
// updates.
UpdaterSettings updater_settings(const platform::Environment* environment);

// Whether this copy offers updates at all: the build (or the deployment) names
// an HTTPS release address, and the copy is one that can replace itself (the
// per-user install). A system package is updated by the package manager, and
// a copy run from a build folder or an unpacked archive has nothing to switch.
bool updates_offered(const UpdaterSettings& settings, platform::InstallPlace place);

struct UpdaterParts {
  State& state;
  EventSink& events;
  platform::HttpsClient& https;
  platform::SelfInstaller& installer;
  UpdateClock& clock;
  std::function<void()> exit_program;  // ends the program with status 0, from any thread
};

// Looks for newer releases, downloads and verifies them before anything is
// said, and installs one when the user asks. Nothing that fails a signature
// check is ever kept, so nothing unsigned can be started.
class Updater {
 public:
  static constexpr std::chrono::seconds kFirstCheckDelay{60};
  static constexpr std::chrono::seconds kCheckInterval{21600};
  static constexpr std::chrono::seconds kUpToDateShown{4};
  static constexpr std::size_t kManifestLimit = 1 << 20;
  static constexpr std::size_t kInstallerLimit = std::size_t{512} << 20;

  Updater(UpdaterSettings settings, UpdaterParts parts);
  ~Updater();  // stops, and waits for its threads

  // One check; at most one runs at a time, and none while an update is pending.
  void check_for_update(bool interactive);
  // Verifies the pending update once more and hands it to the installer step.
  void install_pending_update();
  // The periodic checks; returns only when the program closes.
  void run_loop();

  // Entry points that do not wait: the set-up step, the tray item and the
  // command `restart_to_update`.
  void start_loop();
  void update_item_chosen();
  void restart_to_update();
  void stop();

 private:
  std::optional<Release> newer_release();
  std::optional<Bytes> download(const Release& release);
  bool verified(const Release& release, const Bytes& installer) const;
  void set_text(const std::string& text);
  void in_background(std::function<void()> task);

  UpdaterSettings settings_;
  UpdaterParts parts_;
  std::optional<MinisignKey> key_;
  std::mutex tasks_mutex_;
  std::vector<std::thread> tasks_;
  bool stopping_ = false;
};

}  // namespace lirra::update
