#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/events.h"
#include "core/files/files_prefs.h"
#include "core/guarded.h"
#include "platform/disk.h"
#include "platform/file_manager.h"
#include "platform/folder_picker.h"
#include "platform/known_folders.h"

namespace lirra {

// What the store reaches outside itself. A missing service (null) behaves
// like one that fails or, for the folder picker, like a user who cancels.
struct FilesServices {
  const platform::KnownFolders* folders = nullptr;
  platform::FolderPicker* picker = nullptr;
  platform::FileManager* file_manager = nullptr;
  platform::Disk* disk = nullptr;  // none: closing only hands the bytes to the system
  EventSink* events = nullptr;
  std::function<void()> show_main;  // brings the main window to the front; safe from any thread
};

// The received-files store: writes incoming files into part files in the
// received-files folder and gives them their final names, and remembers
// which files it saved and which were dropped on the main window, because
// those are the only paths the page may have shown or read.
//
// Every member has its own lock and no operation holds two at once. Appends
// write while holding the open-files lock, so a file's bytes land in the order
// of the calls.
class FileStore {
 public:
  // Start-up: loads files.json and sweeps day-old part files from the
  // effective and the default folder.
  explicit FileStore(FilesServices services);
  ~FileStore();

  Json prefs_view() const;
  CommandResult set_prefs(bool ask, bool reset);
  CommandResult choose_folder();

  CommandResult batch(std::uint32_t count, const std::string& from);
  CommandResult begin(std::uint32_t batch, const std::string& name, std::uint64_t size);
  CommandResult append(const CommandCall& call);
  CommandResult append(std::uint32_t handle, const std::uint8_t* data, std::size_t length);
  CommandResult close(std::uint32_t handle);
  CommandResult finish(std::uint32_t handle);
  CommandResult abort(std::uint32_t handle);

  CommandResult read(const std::filesystem::path& path, std::uint64_t offset, std::uint32_t length);
  CommandResult reveal(const std::filesystem::path& path);

  // A completed drop on the main window: keeps the regular files among
  // `paths` as readable and sends `lirra://files-dropped` with them, also when
  // none is left.
  void files_dropped(const std::vector<std::filesystem::path>& paths);

  static constexpr std::uint32_t kMaxRead = 16u * 1024 * 1024;

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using OpenHandle = std::unique_ptr<std::FILE, FileCloser>;
  struct OpenFile {
    OpenHandle file;  // none once closed
    std::filesystem::path part_path;
    std::filesystem::path folder;
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
  };

  std::uint32_t next_id() { return counter_.fetch_add(1) + 1; }
  std::filesystem::path effective_folder(const FilesPrefs& prefs) const;
  CommandResult save_and_view(const FilesPrefs& prefs);
  CommandResult give_final_name(OpenFile record);

  FilesServices services_;
  std::filesystem::path default_folder_;
  Guarded<FilesPrefs> prefs_;
  Guarded<std::set<std::filesystem::path>> dropped_;
  Guarded<std::set<std::filesystem::path>> saved_;
  Guarded<std::map<std::uint32_t, std::filesystem::path>> batches_;
  mutable std::mutex open_lock_;
  std::map<std::uint32_t, OpenFile> open_;
  std::atomic<std::uint32_t> counter_{0};
};

// Deletes every ".lirra-part" entry directly in `folder` whose last write is
// more than a day before `now`; failures are ignored, subfolders untouched.
void sweep_part_files(const std::filesystem::path& folder, std::filesystem::file_time_type now);

// The errors a page sees for these commands, each written once.
namespace files_text {
inline constexpr const char* kNoBatch = "That batch isn't open.";
inline constexpr const char* kExpectedBytes = "Expected bytes";
inline constexpr const char* kNoHandle = "No handle";
inline constexpr const char* kNotOpen = "That file isn't open";
inline constexpr const char* kTooMany = "More bytes than the file was announced with";
inline constexpr const char* kClosed = "That file is closed";
inline constexpr const char* kShort = "The file is short";
inline constexpr const char* kNotClosed = "The file wasn't closed";
inline constexpr const char* kNoFreeName = "No free name for that file";
inline constexpr const char* kOnlyDropped = "Lirra only reads files dropped on it";
inline constexpr const char* kOnlySaved = "Lirra only shows files it saved";
inline constexpr const char* kChooseTitle = "Save Received Files To";
}  // namespace files_text

}  // namespace lirra
