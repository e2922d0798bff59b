#pragma once
#include <optional>
#include <string>

#include "core/json.h"
#include "platform/desktop_session.h"

namespace lirra {

// The desktop families whose ways differ: what each offers a background
// program decides how Lirra captures, opens Quick Pick and pastes there.
enum class DesktopFamily { X11, Gnome, Kde, Wlroots, Other };

DesktopFamily desktop_family(const platform::SessionFacts& facts);

// The line a sway (or other wlroots desktop) user adds to the config so that
// `hotkey` runs `lirra --pick`: "bindsym Ctrl+Shift+v exec lirra --pick".
// Nothing when the hotkey is not a shortcut text Lirra knows.
std::optional<std::string> bindsym_line(const std::string& hotkey);

// What the program knows only while it runs.
struct DesktopLive {
  std::string hotkey;                        // the chosen shortcut text
  std::optional<std::string> shortcut_held;  // the one claimed, if any
  bool tray_shown = false;                   // the tray icon has a place to show
};

// desktop_report: the session type and, for background capture, the
// shortcut, paste into other apps and the tray, the way in use (or null) with
// a sentence on what the user gets and, where something is missing, the one
// line that gets it. Diagnostics › This Desktop and Settings show it.
Json desktop_report(const platform::SessionFacts& facts, const DesktopLive& live);

}  // namespace lirra
