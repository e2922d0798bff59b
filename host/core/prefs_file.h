#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/prefs.h"
#include "platform/known_folders.h"

namespace lirra {

// prefs.json: one JSON object holding `paused` (boolean) and `hotkey` (string),
// each exactly once, and optionally `syncServer` (string, at most once); other
// keys are skipped. Anything else is not a valid file,
// and the caller falls back to the defaults without telling anyone.
std::optional<Prefs> parse_prefs(std::string_view text);

// The file's exact bytes: two-space indentation, `paused` then `hotkey` (then
// `syncServer` when one is chosen), no newline at the end.
std::string serialise_prefs(const Prefs& prefs);

// <config home>/<identifier>/prefs.json, or nothing when the folder is unknown.
std::optional<std::filesystem::path> prefs_path(const platform::KnownFolders& folders);

// Never fails: a missing, unreadable or invalid file gives the defaults.
Prefs load_prefs(const platform::KnownFolders& folders);

// Writes the file, creating its folder; failures are ignored because the
// running program keeps its preferences in State anyway.
void save_prefs(const platform::KnownFolders& folders, const Prefs& prefs);

}  // namespace lirra
