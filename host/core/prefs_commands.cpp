#include "core/prefs_commands.h"

#include "core/accelerator.h"
#include "core/prefs_file.h"

namespace lirra {

namespace {

// Environment values reach the page as JSON text, so bytes that are not UTF-8
// count as "not set".
bool is_text(const std::string& value) {
  try {
    (void)Json(value).dump();
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

std::string computer_name(const platform::Environment* environment) {
  if (!environment) return {};
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"})
    if (auto value = environment->variable(name); value && is_text(*value)) return *value;
  if (auto host = environment->host_name(); host && is_text(*host)) return *host;
  return {};
}

}  // namespace

std::string cant_use_shortcut(const std::string& hotkey) { return "Lirra can't use " + hotkey + " as a shortcut"; }

std::string shortcut_taken(const std::string& hotkey) { return hotkey + " is taken by another app"; }

std::string shortcut_not_here(const std::string& hotkey) { return hotkey + " is not available here"; }

std::optional<std::string> register_hotkey(platform::GlobalShortcut* shortcut, const std::string& text) {
  auto accelerator = parse_accelerator(text);
  if (!accelerator) return cant_use_shortcut(text);
  // Without a way to claim keys (a Wayland desktop without the shortcuts
  // portal) nobody took the combination: the desktop binds it for us instead.
  if (!shortcut) return shortcut_not_here(text);
  shortcut->unregister_all();
  if (!shortcut->register_shortcut(*accelerator)) return shortcut_taken(text);
  return std::nullopt;
}

void apply_startup_prefs(PrefsServices& services) {
  const Prefs loaded = services.folders ? load_prefs(*services.folders) : Prefs{};
  services.state.capture_paused.store(loaded.paused);
  services.state.prefs.set(loaded);
  ShortcutStatus status;
  if (auto problem = register_hotkey(services.shortcut, loaded.hotkey)) {
    // Another program (often a second clipboard manager) may hold the
    // combination: the user must hear that the shortcut they expect is not
    // the one that works.
    status.problem = *problem;
    if (loaded.hotkey != kDefaultHotkey && !register_hotkey(services.shortcut, kDefaultHotkey))
      status.held = kDefaultHotkey;
  } else {
    status.held = loaded.hotkey;
  }
  services.state.shortcut.set(status);
  // An item written by an older version may start a folder that an update
  // removed; mended before anything asks whether it is on.
  if (services.login_item) services.login_item->repair();
}

bool login_item_enabled(platform::LoginItem* login_item) {
  if (!login_item) return false;
  auto answer = login_item->is_enabled();
  const bool* enabled = std::get_if<bool>(&answer);
  return enabled && *enabled;
}

bool toggle_login_item(platform::LoginItem* login_item) {
  if (!login_item) return false;
  if (login_item_enabled(login_item)) (void)login_item->disable();
  else (void)login_item->enable();
  return login_item_enabled(login_item);
}

Json desktop_info(const PrefsServices& services) {
  const Prefs prefs = services.state.prefs.get();
  Json info = Json::object();
  info["os"] = services.environment ? services.environment->os_name() : std::string("linux");
  info["paused"] = prefs.paused;
  info["hotkey"] = prefs.hotkey;
  info["startAtLogin"] = login_item_enabled(services.login_item);
  info["computer"] = computer_name(services.environment);
  info["canPaste"] = true;
  const ShortcutStatus shortcut = services.state.shortcut.get();
  info["shortcutHeld"] = shortcut.held ? Json(*shortcut.held) : Json(nullptr);
  info["shortcutProblem"] = shortcut.problem ? Json(*shortcut.problem) : Json(nullptr);
  const auto scheme = services.appearance ? services.appearance->color_scheme() : std::nullopt;
  info["colorScheme"] = scheme ? Json(*scheme) : Json(nullptr);
  return info;
}

namespace {

void send_prefs_event(PrefsServices& services, const Prefs& prefs) {
  Json payload = Json::object();
  payload["paused"] = prefs.paused;
  payload["hotkey"] = prefs.hotkey;
  services.events.send(kEventPrefs, payload);
}

}  // namespace

CommandResult set_hotkey(PrefsServices& services, const std::string& hotkey) {
  const ShortcutStatus before = services.state.shortcut.get();
  if (!services.shortcut && parse_accelerator(hotkey)) {
    // The desktop binds the keys itself (lirra --pick): the choice is kept so
    // that the line Settings offers for the desktop's config names it.
    services.state.shortcut.set(ShortcutStatus{std::nullopt, shortcut_not_here(hotkey)});
    const Prefs updated = services.state.prefs.with([&](Prefs& prefs) {
      prefs.hotkey = hotkey;
      return prefs;
    });
    if (services.folders) save_prefs(*services.folders, updated);
    return CommandResult::ok();
  }
  if (auto failure = register_hotkey(services.shortcut, hotkey)) {
    // Put back what was held so the user is never left without a shortcut
    // because of a rejected choice.
    // A program that held none tries the stored one again: its rival may
    // have gone away meanwhile.
    const std::string previous = before.held.value_or(services.state.prefs.get().hotkey);
    const bool restored = !register_hotkey(services.shortcut, previous);
    services.state.shortcut.with([&](ShortcutStatus& status) {
      if (restored) status.held = previous;
      else status.held.reset();
    });
    return CommandResult::error(*failure);
  }
  services.state.shortcut.set(ShortcutStatus{hotkey, std::nullopt});
  const Prefs updated = services.state.prefs.with([&](Prefs& prefs) {
    prefs.hotkey = hotkey;
    return prefs;
  });
  if (services.folders) save_prefs(*services.folders, updated);
  return CommandResult::ok();
}

CommandResult set_start_at_login(PrefsServices& services, bool on) {
  if (!services.login_item) return CommandResult::error("Lirra can't start at login on this system");
  auto failure = on ? services.login_item->enable() : services.login_item->disable();
  if (failure) return CommandResult::error(*failure);
  return CommandResult::ok();
}

void set_capture_paused(PrefsServices& services, bool paused) {
  services.state.capture_paused.store(paused);
  const Prefs updated = services.state.prefs.with([&](Prefs& prefs) {
    prefs.paused = paused;
    return prefs;
  });
  if (services.folders) save_prefs(*services.folders, updated);
  services.state.pause_item.with([&](const std::shared_ptr<TrayCheckItem>& item) {
    if (item) item->set_checked(paused);
  });
  send_prefs_event(services, updated);
}

void install_prefs_commands(Dispatcher& dispatcher, PrefsServices services) {
  dispatcher.set_handler(command::desktop_info, [services](const CommandCall&) { return CommandResult::ok(desktop_info(services)); });
  dispatcher.set_handler(command::set_hotkey, [services](const CommandCall& call) mutable {
    return set_hotkey(services, call.args["hotkey"].get<std::string>());
  });
  dispatcher.set_handler(command::set_start_at_login, [services](const CommandCall& call) mutable {
    return set_start_at_login(services, call.args["on"].get<bool>());
  });
  dispatcher.set_handler(command::set_capture_paused, [services](const CommandCall& call) mutable {
    set_capture_paused(services, call.args["paused"].get<bool>());
    return CommandResult::ok();
  });
}

}  // namespace lirra
