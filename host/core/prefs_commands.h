#pragma once
#include <optional>
#include <string>

#include "core/commands.h"
#include "core/events.h"
#include "core/state.h"
#include "platform/appearance.h"
#include "platform/environment.h"
#include "platform/global_shortcut.h"
#include "platform/known_folders.h"
#include "platform/login_item.h"

namespace lirra {

// What the preference commands, the set-up step and the tray reach. A missing
// service (null) behaves like one that fails.
struct PrefsServices {
  State& state;
  EventSink& events;
  const platform::KnownFolders* folders = nullptr;
  platform::LoginItem* login_item = nullptr;
  const platform::Environment* environment = nullptr;
  platform::GlobalShortcut* shortcut = nullptr;
  const platform::Appearance* appearance = nullptr;
};

std::string cant_use_shortcut(const std::string& hotkey);  // "Lirra can't use … as a shortcut"
std::string shortcut_taken(const std::string& hotkey);     // "… is taken by another app"
std::string shortcut_not_here(const std::string& hotkey);  // "… is not available here"

// Parses `text` and makes it the one global shortcut. On a parse failure
// nothing is unregistered; on a refusal the program holds no shortcut and the
// caller decides what to register instead. Answers the error text or nothing.
std::optional<std::string> register_hotkey(platform::GlobalShortcut* shortcut, const std::string& text);

// Set-up: load prefs.json, mirror the paused flag, and register the stored
// shortcut, else the default, else none. State keeps the stored hotkey text
// whatever was registered. Start-up never writes the file. The login item
// is repaired here (an older version's entry).
void apply_startup_prefs(PrefsServices& services);

// Whether the login item is on; a failing service counts as off.
bool login_item_enabled(platform::LoginItem* login_item);

// The tray's "Start at Login": flips the item (an unanswered question counts
// as off, a failed change is ignored) and answers the state to show afterwards.
bool toggle_login_item(platform::LoginItem* login_item);

Json desktop_info(const PrefsServices& services);
CommandResult set_hotkey(PrefsServices& services, const std::string& hotkey);
CommandResult set_start_at_login(PrefsServices& services, bool on);
// Also the tray's "Pause Saving Clips". Runs in full on every call, even when
// the value does not change.
void set_capture_paused(PrefsServices& services, bool paused);

// desktop_info, set_hotkey, set_start_at_login, set_capture_paused.
void install_prefs_commands(Dispatcher& dispatcher, PrefsServices services);

}  // namespace lirra
