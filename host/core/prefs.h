#pragma once
#include <string>

#include "lirra_contract.h"

namespace lirra {

inline constexpr const char* kDefaultHotkey = rules::kDefaultHotkey;

// The host's own preferences, kept in prefs.json.
struct Prefs {
  bool paused = false;
  std::string hotkey = kDefaultHotkey;
  // The sync server the user chose in Settings; empty for the built-in one.
  std::string sync_server;

  bool operator==(const Prefs&) const = default;
};

}  // namespace lirra
