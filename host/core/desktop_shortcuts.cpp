/*
 * Turns a parsed accelerator into the two text forms that desktops bind themselves, builds the
 * shell-style command that opens Quick Pick, and decides where Lirra's entry goes in GNOME's
 * custom-keybinding list. Both text forms share one key-name translation, so a key either works
 * for both or for neither. The plan function only computes: it takes the list and entries as read
 * and returns the path, the resulting list and whether the list changed. Nothing here writes
 * settings.
 */
#include "core/desktop_shortcuts.h"

#include <algorithm>
#include <map>

namespace lirra {

namespace {

// The X key-symbol name of a canonical key name of the accelerator grammar:
// both the portal's triggers and GNOME's accelerators name keys this way.
std::optional<std::string> keysym_name(const std::string& key) {
  // Named keys are looked up first, so multi-letter names never reach the single-character rules
  // below.
  static const std::map<std::string, std::string> kNamed{
      {"Space", "space"},   {"Enter", "Return"},       {"Tab", "Tab"},          {"Escape", "Escape"},
      {"Backspace", "BackSpace"}, {"Delete", "Delete"}, {"Insert", "Insert"},  {"Home", "Home"},
      {"End", "End"},       {"PageUp", "Page_Up"},     {"PageDown", "Page_Down"}, {"Up", "Up"},
      {"Down", "Down"},     {"Left", "Left"},          {"Right", "Right"},      {"PrintScreen", "Print"},
      {"Pause", "Pause"},
  };
  static const std::map<char, std::string> kPunctuation{
      {'!', "exclam"},      {'"', "quotedbl"},   {'#', "numbersign"}, {'$', "dollar"},      {'%', "percent"},
      {'&', "ampersand"},   {'\'', "apostrophe"}, {'(', "parenleft"}, {')', "parenright"},  {'*', "asterisk"},
      {'+', "plus"},        {',', "comma"},      {'-', "minus"},      {'.', "period"},      {'/', "slash"},
      {':', "colon"},       {';', "semicolon"},  {'<', "less"},       {'=', "equal"},       {'>', "greater"},
      {'?', "question"},    {'@', "at"},         {'[', "bracketleft"}, {'\\', "backslash"}, {']', "bracketright"},
      {'^', "asciicircum"}, {'_', "underscore"}, {'`', "grave"},      {'{', "braceleft"},   {'|', "bar"},
      {'}', "braceright"},  {'~', "asciitilde"},
  };
  if (auto it = kNamed.find(key); it != kNamed.end()) return it->second;
  // For single characters, letters are lowered ("V" becomes "v"), digits stay as they are, listed
  // punctuation gets its keysym word, and any other character has no name.
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
    if (c >= '0' && c <= '9') return key;
    if (auto it = kPunctuation.find(c); it != kPunctuation.end()) return it->second;
    return std::nullopt;
  }
  // "Numpad7" has size 7 and becomes "KP_7"; a longer name such as "Numpad10" fails this test.
  if (key.starts_with("Numpad") && key.size() == 7 && key[6] >= '0' && key[6] <= '9') return "KP_" + key.substr(6);
  // "F" followed by one or two digits passes unchanged, for example "F12".
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' &&
      std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return key;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> portal_trigger(const Accelerator& accelerator) {
  auto key = keysym_name(accelerator.key);
  if (!key) return std::nullopt;
  std::string text;
  // The modifier order is fixed whatever order the user typed, so Shift+Ctrl+V gives
  // "CTRL+SHIFT+v".
  if (accelerator.control) text += "CTRL+";
  if (accelerator.alt) text += "ALT+";
  if (accelerator.shift) text += "SHIFT+";
  if (accelerator.super) text += "LOGO+";
  return text + *key;
}

std::optional<std::string> gnome_accelerator(const Accelerator& accelerator) {
  auto key = keysym_name(accelerator.key);
  if (!key) return std::nullopt;
  std::string text;
  // The same fixed order applies here, so Shift+Ctrl+V gives "<Control><Shift>v".
  if (accelerator.control) text += "<Control>";
  if (accelerator.alt) text += "<Alt>";
  if (accelerator.shift) text += "<Shift>";
  if (accelerator.super) text += "<Super>";
  return text + *key;
}

std::string pick_command_line(const std::string& program_path) {
  // A path made only of letters, digits and "/._-+,:@%" needs no quoting: "/usr/bin/lirra" gives
  // "/usr/bin/lirra --pick". An empty path is never plain, so it becomes "'' --pick".
  const bool plain = !program_path.empty() && std::all_of(program_path.begin(), program_path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
  });
  if (plain) return program_path + " --pick";
  // Single quotes keep everything literal; a quote itself closes, is escaped
  // and reopens.
  std::string quoted = "'";
  // Each embedded quote becomes '\'' so "/opt/it's/lirra" gives "'/opt/it'\''s/lirra' --pick". A
  // space alone also forces quoting.
  for (char c : program_path) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "' --pick";
}

GnomeKeybindingPlan plan_gnome_keybinding(const std::vector<std::string>& list,
                                          const std::vector<GnomeKeybinding>& entries, const std::string& command) {
  const std::string root = kGnomeKeybindingsRoot;
  const auto listed = [&](const std::string& path) { return std::find(list.begin(), list.end(), path) != list.end(); };
  // The first choice is a listed entry already running exactly this command: its path is kept and
  // the list is returned unchanged. Entries whose path is not in the list are never reused.
  for (const auto& entry : entries)
    if (entry.command == command && listed(entry.path)) return {entry.path, list, false};
  // An entry of Lirra's own with an older command (the program moved) is
  // brought up to date rather than left behind.
  for (const auto& path : list)
    if (path.starts_with(root + "lirra-quick-pick")) return {path, list, false};
  // A new entry is appended after the user's paths and marked list_changed, so the caller knows
  // the list itself must be written, not just the entry.
  std::string path = root + "lirra-quick-pick/";
  for (int n = 2; std::find(list.begin(), list.end(), path) != list.end(); ++n)
    path = root + "lirra-quick-pick-" + std::to_string(n) + "/";
  GnomeKeybindingPlan plan{path, list, true};
  plan.list.push_back(path);
  return plan;
}

}  // namespace lirra
