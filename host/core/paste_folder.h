#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/known_folders.h"
#include "platform/private_folders.h"

namespace lirra {

// A pasted picture's folder is kept this long, so that the application it was
// pasted into can still read the file, then removed.
inline constexpr std::chrono::hours kPasteFolderLifetime{24};

// Where pasted pictures wait for the application they are pasted into. Each
// paste gets a folder of its own inside one folder only this user may enter:
// the file keeps the name the receiving application shows, and no paste ever
// overwrites or exposes another.
//
// The root is "Lirra" in the user's runtime folder (XDG_RUNTIME_DIR, emptied
// at logout), else "Pasted" in the program's cache folder. A root that is not
// a private folder of this user's is never used. Nothing when neither works.
std::optional<std::filesystem::path> paste_root(const platform::KnownFolders& folders,
                                                platform::PrivateFolders& private_folders);

// A new private folder inside `root`, named after the time (milliseconds) and
// a number that makes it unique; nothing when none can be made.
std::optional<std::filesystem::path> fresh_paste_folder(const std::filesystem::path& root, std::int64_t now_ms,
                                                        platform::PrivateFolders& private_folders);

// Removes the paste folders in `root` older than a day. Anything whose name
// is not a paste folder's stays.
void remove_old_pastes(const std::filesystem::path& root, std::int64_t now_ms);

// The three together: root, clean-up, a fresh folder.
std::optional<std::filesystem::path> new_paste_folder(const platform::KnownFolders& folders,
                                                      platform::PrivateFolders& private_folders, std::int64_t now_ms);

}  // namespace lirra
