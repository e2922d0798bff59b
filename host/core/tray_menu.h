#pragma once
#include <array>
#include <string_view>

namespace lirra {

enum class TrayEntryKind { Item, Check, Separator };

struct TrayEntry {
  std::string_view id;  // empty for separators
  std::string_view text;
  TrayEntryKind kind;
};

inline constexpr const char* kTrayIconId = "lirra";
inline constexpr const char* kTrayTooltip = "Lirra";

// The tray menu, top to bottom. "pause" and "login" carry check marks set at
// start-up; the update item's text changes with the state of updates.
inline constexpr std::array<TrayEntry, 8> kTrayMenu{{
    {"open", "Open Lirra", TrayEntryKind::Item},
    {"pick", "Quick Pick", TrayEntryKind::Item},
    {"", "", TrayEntryKind::Separator},
    {"pause", "Pause Saving Clips", TrayEntryKind::Check},
    {"login", "Start at Login", TrayEntryKind::Check},
    {"", "", TrayEntryKind::Separator},
    {"update", "Check for Updates", TrayEntryKind::Item},
    {"quit", "Quit Lirra", TrayEntryKind::Item},
}};

}  // namespace lirra
