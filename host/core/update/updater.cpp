#include "core/update/updater.h"

#include "app_config.h"
#include "core/update/semver.h"
#include "core/update/update_texts.h"

namespace lirra::update {

namespace {

// Kinds of installer this program can put in place by itself on a system,
// best first.
std::vector<std::string> installer_kinds(const std::string& os) {
  // Windows: the NSIS installer first. It installs for the current user and
  // needs no administrator rights, so its passive run finishes without a
  // single question; an MSI package is usually installed for the whole machine
  // and may ask for elevation, so it is taken only when no NSIS one is offered.
  if (os == "windows") return {"nsis", "msi"};
  // Elsewhere the per-user archive; a system package (.deb) is updated by the
  // package manager instead.
  return {"tar"};
}

}  // namespace

UpdaterSettings updater_settings(const platform::Environment* environment) {
  const std::string os = environment ? environment->os_name() : std::string("linux");
  UpdaterSettings settings{config::kUpdateEndpoint, config::kUpdatePublicKey, config::kVersion,
                           platform_keys(os, "x86_64", installer_kinds(os))};
  if (environment) {
    if (auto endpoint = environment->variable("LIRRA_UPDATE_ENDPOINT"); endpoint && !endpoint->empty())
      settings.endpoint = *endpoint;
    if (auto key = environment->variable("LIRRA_UPDATE_PUBKEY"); key && !key->empty()) settings.public_key = *key;
  }
  return settings;
}

bool updates_offered(const UpdaterSettings& settings, platform::InstallPlace place) {
  return place == platform::InstallPlace::PerUser && settings.endpoint.rfind("https://", 0) == 0;
}

Updater::Updater(UpdaterSettings settings, UpdaterParts parts)
    : settings_(std::move(settings)), parts_(std::move(parts)) {
  // Without a usable key no download can ever verify, so none is ever kept.
  auto key = parse_minisign_key(settings_.public_key);
  if (auto* parsed = std::get_if<MinisignKey>(&key)) key_ = *parsed;
}

Updater::~Updater() {
  stop();
  std::vector<std::thread> tasks;
  {
    std::lock_guard lock(tasks_mutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks)
    if (task.joinable()) task.join();
}

void Updater::stop() {
  {
    std::lock_guard lock(tasks_mutex_);
    stopping_ = true;
  }
  parts_.clock.stop();
  parts_.https.stop();
}

void Updater::set_text(const std::string& text) {
  // The item is skipped when there is no tray.
  if (auto item = parts_.state.update_item.get()) item->set_text(text);
}

void Updater::check_for_update(bool interactive) {
  State& state = parts_.state;
  if (state.pending_update.with([](const auto& pending) { return pending.has_value(); })) return;
  if (state.update_check_running.exchange(true)) return;
  if (interactive) set_text(kCheckingForUpdates);

  const auto release = newer_release();
  if (!release) {
    if (interactive) {
      set_text(kUpToDate);
      parts_.clock.wait(kUpToDateShown);
    }
    set_text(kCheckForUpdates);
    state.update_check_running = false;
    return;
  }
  auto installer = download(*release);
  if (!installer || !verified(*release, *installer)) {
    set_text(kCheckForUpdates);
    state.update_check_running = false;
    return;
  }
  state.pending_update.set(PendingUpdate{release_to_json(*release), std::move(*installer)});
  set_text(restart_to_update_text(release->version));
  parts_.events.send(kEventUpdateReady, Json(release->version));
  state.update_check_running = false;
}

std::optional<Release> Updater::newer_release() {
  if (settings_.endpoint.rfind("https://", 0) != 0) return std::nullopt;
  auto reply = parts_.https.get(settings_.endpoint, "application/json", kManifestLimit);
  const auto* answer = std::get_if<platform::HttpsReply>(&reply);
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  const std::string body(answer->body.begin(), answer->body.end());
  auto parsed = parse_release_manifest(body, settings_.platform_keys);
  const auto* release = std::get_if<Release>(&parsed);
  if (!release) return std::nullopt;
  const auto offered = parse_semver(release->version);
  const auto running = parse_semver(settings_.current_version);
  if (!offered || !running || compare_semver(*offered, *running) <= 0) return std::nullopt;
  return *release;
}

std::optional<Bytes> Updater::download(const Release& release) {
  auto reply = parts_.https.get(release.url, "application/octet-stream", kInstallerLimit);
  auto* answer = std::get_if<platform::HttpsReply>(&reply);
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  return std::move(answer->body);
}

bool Updater::verified(const Release& release, const Bytes& installer) const {
  return key_ && !minisign_verify(*key_, release.signature, installer);
}

void Updater::install_pending_update() {
  auto pending = parts_.state.pending_update.with([](auto& slot) {
    auto taken = std::move(slot);
    slot.reset();
    return taken;
  });
  if (!pending) return;
  const Release release = release_from_json(pending->description);
  if (!verified(release, pending->installer)) return;
  // On failure the item keeps its "Restart to Update" text; choosing it again
  // then starts an interactive check, which finds the release anew.
  if (parts_.installer.install_and_start(pending->installer, release.version)) return;
  if (parts_.exit_program) parts_.exit_program();
}

void Updater::run_loop() {
  if (!parts_.clock.wait(kFirstCheckDelay)) return;
  // A minute of running shows that this version starts; older ones can go.
  parts_.installer.forget_old_versions();
  do {
    check_for_update(false);
  } while (parts_.clock.wait(kCheckInterval));
}

void Updater::in_background(std::function<void()> task) {
  std::lock_guard lock(tasks_mutex_);
  if (stopping_) return;
  tasks_.emplace_back(std::move(task));
}

void Updater::start_loop() {
  // Only a copy that can replace itself looks for new versions: anything
  // found elsewhere could only be announced, never installed.
  if (parts_.installer.place() != platform::InstallPlace::PerUser) return;
  in_background([this] { run_loop(); });
}

void Updater::update_item_chosen() {
  const bool pending = parts_.state.pending_update.with([](const auto& slot) { return slot.has_value(); });
  if (pending) in_background([this] { install_pending_update(); });
  else in_background([this] { check_for_update(true); });
}

void Updater::restart_to_update() {
  in_background([this] { install_pending_update(); });
}

}  // namespace lirra::update
