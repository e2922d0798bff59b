/*
 * Finds and prepares the folders that pasted pictures are written to. paste_root picks the first
 * usable private root. remove_old_pastes deletes timestamped subfolders past their lifetime.
 * fresh_paste_folder makes a new, uniquely numbered subfolder. new_paste_folder runs these three
 * in that order. Folder names have the form "<milliseconds>-<number>", which is what the clean-up
 * parses to judge age.
 */
#include "core/paste_folder.h"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "app_config.h"

namespace lirra {

namespace {

// The time in a paste folder's name ("<milliseconds>-<number>"), or nothing
// for any other name.
std::optional<std::int64_t> paste_time(const std::string& name) {
  const auto dash = name.find('-');
  // Rejects a name with no dash, or one that starts or ends with it: "5000-" and "-3" both fail.
  if (dash == std::string::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  // Every other character must be a digit, so a second dash or a letter makes the name
  // unrecognised and its folder stays.
  for (std::size_t i = 0; i < name.size(); ++i)
    if (i != dash && (name[i] < '0' || name[i] > '9')) return std::nullopt;
  std::int64_t time = 0;
  // Only the part before the dash is the time: "5000-2" yields 5000. A number too large for int64
  // gives an error, and the folder is treated as not a paste folder.
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, time);
  if (error != std::errc() || end != name.data() + dash) return std::nullopt;
  return time;
}

bool usable_root(const std::filesystem::path& root, platform::PrivateFolders& private_folders) {
  (void)private_folders.create(root);  // may already exist from an earlier run
  return private_folders.is_private(root);
}

}  // namespace

std::optional<std::filesystem::path> paste_root(const platform::KnownFolders& folders,
                                                platform::PrivateFolders& private_folders) {
  if (auto runtime = folders.runtime()) {
    const auto root = *runtime / "Lirra";
    if (usable_root(root, private_folders)) return root;
  }
  if (auto cache = folders.cache_home()) {
    const auto program = *cache / config::kIdentifier;
    std::error_code ignored;
    // The parent may be missing on a first run; errors are ignored because usable_root checks the
    // result that matters.
    std::filesystem::create_directories(program, ignored);
    const auto root = program / "Pasted";
    if (usable_root(root, private_folders)) return root;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> fresh_paste_folder(const std::filesystem::path& root, std::int64_t now_ms,
                                                        platform::PrivateFolders& private_folders) {
  const std::string stamp = std::to_string(now_ms) + "-";
  // Tries "T-0", "T-1" and so on, moving to the next number whenever create reports failure, so
  // pastes in the same millisecond get different folders; gives up after 1000.
  for (int number = 0; number < 1000; ++number) {
    const auto folder = root / (stamp + std::to_string(number));
    if (private_folders.create(folder)) return folder;
  }
  return std::nullopt;
}

void remove_old_pastes(const std::filesystem::path& root, std::int64_t now_ms) {
  // With the 24-hour lifetime, oldest is now_ms minus 86,400,000; a folder stamped earlier than
  // that is removed.
  const std::int64_t oldest = now_ms - std::chrono::duration_cast<std::chrono::milliseconds>(kPasteFolderLifetime).count();
  std::error_code error;
  std::filesystem::directory_iterator it(root, error);
  if (error) return;
  // Paths are gathered first and removed after the loop, so the directory is not changed while it
  // is being iterated.
  std::vector<std::filesystem::path> old;
  for (const auto& entry : it) {
    const auto time = paste_time(entry.path().filename().string());
    if (time && *time < oldest) old.push_back(entry.path());
  }
  for (const auto& folder : old) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

std::optional<std::filesystem::path> new_paste_folder(const platform::KnownFolders& folders,
                                                      platform::PrivateFolders& private_folders, std::int64_t now_ms) {
  const auto root = paste_root(folders, private_folders);
  if (!root) return std::nullopt;
  // Clean-up runs before creating, so the new folder, stamped now_ms, is never among those
  // removed.
  remove_old_pastes(*root, now_ms);
  return fresh_paste_folder(*root, now_ms, private_folders);
}

}  // namespace lirra
