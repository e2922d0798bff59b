/*
 * Turns facts about the login session into the report the page shows on what works on this
 * desktop. desktop_family sorts the session into a family from its type, its XDG desktop names and
 * the protocols it offers. Each capability helper then picks a mechanism name, a detail sentence
 * and, when the feature is missing or limited, a remedy worded for that family. desktop_report
 * puts the four capabilities in a fixed order (capture, shortcut, paste, tray) and, for wlroots
 * desktops whose shortcut is bound by command, adds a ready sway bindsym line.
 */
#include "core/desktop_report.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/accelerator.h"

namespace lirra {

namespace {

// Case-insensitive match of a whole colon-separated entry: "ubuntu:GNOME" becomes "ubuntu" and
// "gnome", so it mentions "gnome", but "GNOME-Classic" does not; name must already be lower case,
// since only desktop is lowered.
bool mentions(const std::string& desktop, const char* name) {
  std::string lower = desktop;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME").
  std::size_t start = 0;
  while (start <= lower.size()) {
    // find answers npos after the last entry, clamped to the size; start then becomes size + 1 and
    // ends the loop, so an empty desktop or a trailing colon yields one empty entry.
    const std::size_t end = std::min(lower.find(':', start), lower.size());
    if (lower.compare(start, end - start, name) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Every entry has the same five keys, with mechanism and remedy written as null when absent rather
// than left out.
Json capability(const char* id, const char* name, std::optional<std::string> mechanism, std::string detail,
                std::optional<std::string> remedy) {
  Json entry = Json::object();
  entry["id"] = id;
  entry["name"] = name;
  entry["mechanism"] = mechanism ? Json(*mechanism) : Json(nullptr);
  entry["detail"] = std::move(detail);
  entry["remedy"] = remedy ? Json(*remedy) : Json(nullptr);
  return entry;
}

// Any mechanism string not named here, empty included, falls to the last entry, which has no
// mechanism.
Json capture(const platform::SessionFacts& facts, DesktopFamily family) {
  const std::string& way = facts.capture_mechanism;
  if (way == "x11-selection")
    return capability("capture", "Background capture", "X11 clipboard watching", "Every copy is saved as you make it.",
                      std::nullopt);
  if (way == "ext-data-control" || way == "wlr-data-control")
    return capability("capture", "Background capture",
                      way == "ext-data-control" ? "Wayland data control (ext)" : "Wayland data control (wlr)",
                      "Every copy is saved as you make it.", std::nullopt);
  // Worked out for both fallback cases below; only the GNOME family gets the Xorg-session advice.
  std::string remedy = family == DesktopFamily::Gnome
                           ? "Choose \"GNOME on Xorg\" at login to save every copy."
                           : "Use a desktop with Wayland data control (KDE Plasma, sway) to save every copy.";
  if (way == "window-focus")
    return capability("capture", "Background capture", "When a Lirra window gains focus",
                      "This desktop doesn't let apps watch the clipboard: copies are saved when you open Lirra or "
                      "Quick Pick.",
                      remedy);
  return capability("capture", "Background capture", std::nullopt, "Lirra can't see the clipboard here.", remedy);
}

// The success text names the shortcut actually held, while the failure text names the configured
// hotkey.
Json shortcut(const platform::SessionFacts& facts, DesktopFamily family, const DesktopLive& live) {
  const std::string& way = facts.shortcut_mechanism;
  const std::string held = live.shortcut_held.value_or("");
  if (way == "x11-grab" || way == "portal") {
    const char* name = way == "portal" ? "Desktop portal (global shortcuts)" : "X11 key grab";
    if (live.shortcut_held)
      return capability("shortcut", "Shortcut", std::string(name), held + " opens Quick Pick.", std::nullopt);
    return capability("shortcut", "Shortcut", std::string(name), live.hotkey + " could not be claimed.",
                      "Choose another shortcut in Settings.");
  }
  // No way for an app to claim keys: the desktop runs `lirra --pick`.
  std::string remedy;
  switch (family) {
    case DesktopFamily::Wlroots:
      // Falls back to a Ctrl+Shift+v line when the hotkey cannot be turned into a bindsym line.
      remedy = "Add to your sway config: " + bindsym_line(live.hotkey).value_or("bindsym Ctrl+Shift+v exec lirra --pick");
      break;
    case DesktopFamily::Gnome:
      remedy = "Settings › Keyboard › Custom Shortcuts: add one that runs lirra --pick.";
      break;
    case DesktopFamily::Kde:
      remedy = "System Settings › Shortcuts › Add Command: lirra --pick.";
      break;
    default:
      remedy = "Bind lirra --pick to a key in your desktop's keyboard settings.";
  }
  // A mechanism is named only for the "command" way; any other unlisted way gets null with the
  // same detail and remedy.
  return capability("shortcut", "Shortcut", way == "command" ? std::optional<std::string>("A desktop shortcut running lirra --pick") : std::nullopt,
                    "This desktop doesn't let apps claim a shortcut; it runs lirra --pick for you.", remedy);
}

// A mechanism missing from the table, empty included, gets null and the advice to press Ctrl+V by
// hand; X11 and Other share the default remedy.
Json paste(const platform::SessionFacts& facts, DesktopFamily family) {
  const std::string& way = facts.paste_mechanism;
  static const std::vector<std::pair<std::string, std::string>> kNames = {
      {"xtest", "XTest keystrokes"},
      {"virtual-keyboard", "Wayland virtual keyboard"},
      {"remote-desktop", "Desktop portal (remote desktop)"},
      {"kde-fake-input", "KDE fake input"},
  };
  for (const auto& [id, name] : kNames)
    if (way == id)
      return capability("paste", "Paste into other apps", name, "Quick Pick pastes into the app you were using.",
                        std::nullopt);
  std::string remedy;
  switch (family) {
    case DesktopFamily::Gnome: remedy = "Install xdg-desktop-portal-gnome so Lirra can ask to type Ctrl+V."; break;
    case DesktopFamily::Kde: remedy = "Install xdg-desktop-portal-kde so Lirra can type Ctrl+V."; break;
    case DesktopFamily::Wlroots:
      remedy = "Use a compositor with the virtual keyboard protocol (sway 1.5 or later).";
      break;
    default: remedy = "Lirra needs a desktop that lets apps type keys.";
  }
  return capability("paste", "Paste into other apps", std::nullopt,
                    "Quick Pick copies your choice; press Ctrl+V to paste it.", remedy);
}

// Success rests only on live.tray_shown; the mechanism is "Status notifier item" on Wayland or
// when a watcher is present, otherwise "System tray". KDE and X11 get the default remedy.
Json tray(const platform::SessionFacts& facts, DesktopFamily family, const DesktopLive& live) {
  if (live.tray_shown)
    return capability("tray", "Tray icon",
                      facts.session == "wayland" || facts.status_notifier_watcher ? "Status notifier item"
                                                                                    : "System tray",
                      "Lirra's menu is in the tray.", std::nullopt);
  std::string remedy;
  switch (family) {
    case DesktopFamily::Gnome: remedy = "Install the AppIndicator extension (gnome-shell-extension-appindicator)."; break;
    case DesktopFamily::Wlroots: remedy = "Add a bar with a tray to your config (swaybar's tray or waybar)."; break;
    default: remedy = "Add a tray (system tray or status notifier) to your panel.";
  }
  return capability("tray", "Tray icon", std::nullopt, "There is no tray here: open Lirra from your app list.", remedy);
}

}  // namespace

// An X11 session is X11 whatever the desktop; otherwise names are tried in order GNOME, KDE, then
// wlroots compositors, so a desktop naming both GNOME and sway is Gnome. With no known name, wlr
// data control together with a virtual keyboard counts as wlroots.
DesktopFamily desktop_family(const platform::SessionFacts& facts) {
  if (facts.session == "x11") return DesktopFamily::X11;
  const std::string& desktop = facts.desktop;
  if (mentions(desktop, "gnome")) return DesktopFamily::Gnome;
  if (mentions(desktop, "kde")) return DesktopFamily::Kde;
  for (const char* name : {"sway", "wlroots", "hyprland", "river", "labwc", "wayfire", "niri"})
    if (mentions(desktop, name)) return DesktopFamily::Wlroots;
  // An unnamed compositor with wlroots' own protocols is one of them.
  if (facts.wlr_data_control && facts.virtual_keyboard) return DesktopFamily::Wlroots;
  return DesktopFamily::Other;
}

// Rebuilds the combo in sway's names from the raw text split on '+', once parse_accelerator has
// accepted it. Example: "CmdOrCtrl+Shift+V" splits into CmdOrCtrl, Shift and V and yields "bindsym
// Ctrl+Shift+v exec lirra --pick".
std::optional<std::string> bindsym_line(const std::string& hotkey) {
  const auto accelerator = parse_accelerator(hotkey);
  if (!accelerator) return std::nullopt;
  std::string combo;
  std::size_t start = 0;
  std::vector<std::string> parts;
  // With start <= size the split keeps an empty last part when the text ends in '+'.
  while (start <= hotkey.size()) {
    const std::size_t end = std::min(hotkey.find('+', start), hotkey.size());
    parts.push_back(hotkey.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string lower = parts[i];
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string name;
    // Every part but the last is a modifier; an unrecognised modifier name makes the whole answer
    // nothing.
    if (i + 1 < parts.size()) {
      if (lower == "commandorcontrol" || lower == "cmdorctrl" || lower == "control" || lower == "ctrl") name = "Ctrl";
      else if (lower == "shift") name = "Shift";
      else if (lower == "alt" || lower == "option") name = "Mod1";
      else if (lower == "super" || lower == "meta" || lower == "command" || lower == "cmd") name = "Mod4";
      else return std::nullopt;
    } else {
      // sway names letter keys by their lower-case keysym.
      name = lower.size() == 1 ? lower : parts[i];
    }
    if (!combo.empty()) combo += '+';
    combo += name;
  }
  return "bindsym " + combo + " exec lirra --pick";
}

Json desktop_report(const platform::SessionFacts& facts, const DesktopLive& live) {
  const DesktopFamily family = desktop_family(facts);
  // Indexed by the family's integer value, so its order must follow the order of DesktopFamily's
  // enumerators.
  static const char* const kFamilies[] = {"x11", "gnome", "kde", "wlroots", "other"};
  Json report = Json::object();
  // An empty session type is reported as "unknown"; the desktop string goes out as it is, even
  // when empty.
  report["session"] = facts.session.empty() ? Json("unknown") : Json(facts.session);
  report["desktop"] = facts.desktop;
  report["family"] = kFamilies[static_cast<int>(family)];
  Json capabilities = Json::array();
  capabilities.push_back(capture(facts, family));
  capabilities.push_back(shortcut(facts, family, live));
  capabilities.push_back(paste(facts, family));
  capabilities.push_back(tray(facts, family, live));
  report["capabilities"] = std::move(capabilities);
  // An empty string when the hotkey cannot be written as a bindsym line, with no Ctrl+Shift+v
  // fallback unlike the shortcut remedy; null in every other case.
  report["shortcutCommand"] =
      family == DesktopFamily::Wlroots && facts.shortcut_mechanism == "command" ? Json(bindsym_line(live.hotkey).value_or("")) : Json(nullptr);
  return report;
}

}  // namespace lirra
