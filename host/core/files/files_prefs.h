#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/known_folders.h"

namespace lirra {

// Where received files go: the folder the user chose (none: the default
// folder), and whether every incoming batch asks for a folder instead.
struct FilesPrefs {
  std::optional<std::filesystem::path> folder;
  bool ask = false;
};

// files.json: an object with a boolean `ask` and optionally `folder` (a string
// or null), each at most once; other keys are skipped. Anything else is not a
// valid file and the caller uses the defaults.
std::optional<FilesPrefs> parse_files_prefs(std::string_view text);

// The file's exact bytes: two-space indentation, `folder` then `ask`, no
// newline at the end.
std::string serialise_files_prefs(const FilesPrefs& prefs);

// <config home>/<identifier>/files.json, or nothing when the folder is unknown.
std::optional<std::filesystem::path> files_prefs_path(const platform::KnownFolders& folders);

// Never fails: a missing, unreadable or invalid file gives the defaults.
FilesPrefs load_files_prefs(const platform::KnownFolders& folders);

// Writes the file (creating its folder, ignoring a failure to do so); answers
// the system's error text when the file cannot be written. Without a known
// configuration folder there is nothing to write and nothing fails.
std::optional<std::string> save_files_prefs(const platform::KnownFolders& folders, const FilesPrefs& prefs);

// The Downloads folder joined with "Lirra"; without a Downloads folder, the
// current folder joined with "Lirra".
std::filesystem::path default_received_folder(const platform::KnownFolders& folders);

}  // namespace lirra
