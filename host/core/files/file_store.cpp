/*
 * Receives files from peers into a folder, and serves reads of files the user dropped onto the
 * window. A transfer runs batch, then begin, any number of appends, close and finish, or abort at
 * any point. Batch fixes the target folder and begin creates a uniquely named part file. Appends
 * write bytes against a promised size, close flushes and closes the file, and finish moves it onto
 * a free final name. Open transfers live in open_ under open_lock_, while prefs_, batches_, saved_
 * and dropped_ are reached through their with/get accessors. Reveal accepts only paths that finish
 * produced, and read accepts only paths passed to files_dropped.
 */
#include "core/files/file_store.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <chrono>
#include <system_error>

#include "core/file_name_rule.h"
#include "core/files/files_rules.h"
#include "core/open_file.h"

namespace lirra {

namespace {

using namespace files_text;

// Gives the C library's text for an errno value, which is what the user sees on a failed open or
// write.
std::string system_error_text(int code) { return std::generic_category().message(code); }

// A new file opened for writing, or the errno of why not; never replaces an
// existing file.
std::FILE* create_new(const std::filesystem::path& path, int& error) {
  // errno is cleared first so that a failure which sets nothing is reported as 0 rather than as a
  // stale value. The "x" in the mode asks for exclusive creation, which give_final_name relies on
  // to detect EEXIST.
  errno = 0;
  std::FILE* file = open_file(path, "wbx");
  error = file ? 0 : errno;
  return file;
}

// Clamped at zero for a clock set before the epoch. Here it only serves to make part file names
// distinct.
std::uint64_t unix_nanos_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

}  // namespace

// Without a folders service the default is the relative path "Lirra" and no saved prefs are
// loaded, so the store runs on defaults.
FileStore::FileStore(FilesServices services) : services_(std::move(services)) {
  default_folder_ = services_.folders ? default_received_folder(*services_.folders) : std::filesystem::path("Lirra");
  if (services_.folders) prefs_.set(load_files_prefs(*services_.folders));
  // A part file outlives its transfer only when the program ended in the
  // middle or a final rename failed; after a day nobody will finish it.
  const auto now = std::filesystem::file_time_type::clock::now();
  // Both the chosen folder and the default are swept, since a transfer may have written into
  // either before the prefs changed. The second sweep is skipped when the two are the same folder.
  const auto effective = effective_folder(prefs_.get());
  sweep_part_files(effective, now);
  if (effective != default_folder_) sweep_part_files(default_folder_, now);
}

FileStore::~FileStore() = default;

std::filesystem::path FileStore::effective_folder(const FilesPrefs& prefs) const {
  return prefs.folder ? *prefs.folder : default_folder_;
}

// The view shows the folder actually in use, so a reset preference appears as the default folder
// rather than as an empty value.
Json FileStore::prefs_view() const {
  const FilesPrefs prefs = prefs_.get();
  Json view = Json::object();
  view["folder"] = path_text(effective_folder(prefs));
  view["defaultFolder"] = path_text(default_folder_);
  view["ask"] = prefs.ask;
  return view;
}

// prefs_ is already updated when this runs, so a failed save still leaves the new choice in effect
// for this run while the error is reported.
CommandResult FileStore::save_and_view(const FilesPrefs& prefs) {
  if (services_.folders)
    if (auto failure = save_files_prefs(*services_.folders, prefs)) return CommandResult::error(*failure);
  return CommandResult::ok(prefs_view());
}

// Ask is always overwritten; reset drops a chosen folder so that the default applies again.
CommandResult FileStore::set_prefs(bool ask, bool reset) {
  const FilesPrefs updated = prefs_.with([&](FilesPrefs& prefs) {
    prefs.ask = ask;
    if (reset) prefs.folder.reset();
    return prefs;
  });
  return save_and_view(updated);
}

CommandResult FileStore::choose_folder() {
  std::optional<std::filesystem::path> chosen;
  if (services_.picker) chosen = services_.picker->choose_folder(kChooseTitle);
  // A cancelled picker, or no picker at all, is not an error: the answer is ok with no payload and
  // the prefs stay untouched.
  if (!chosen) return CommandResult::ok();
  const FilesPrefs updated = prefs_.with([&](FilesPrefs& prefs) {
    prefs.folder = *chosen;
    return prefs;
  });
  return save_and_view(updated);
}

CommandResult FileStore::batch(std::uint32_t count, const std::string& from) {
  const FilesPrefs prefs = prefs_.get();
  std::filesystem::path folder = effective_folder(prefs);
  if (prefs.ask) {
    // The prompt belongs to the main window; the user sees why it appeared.
    if (services_.show_main) services_.show_main();
    // With ask set, every batch prompts. For a sender cleaned to "Laptop" and a count of 2, the
    // title is "Save 2 Files From Laptop".
    const std::string sender = clean_sender_name(from);
    const std::string title = count == 1 ? "Save a File From " + sender
                                         : "Save " + std::to_string(count) + " Files From " + sender;
    std::optional<std::filesystem::path> chosen;
    if (services_.picker) chosen = services_.picker->choose_folder(title);
    // Cancelling the prompt answers ok without a batch id, so no transfer can begin.
    if (!chosen) return CommandResult::ok();
    folder = *chosen;  // for this batch only
  }
  // Batch ids and file handles come from the same next_id counter. A batch entry is only ever
  // added here, so one id serves every begin of that batch.
  const std::uint32_t id = next_id();
  batches_.with([&](auto& batches) { batches[id] = folder; });
  return CommandResult::ok(id);
}

CommandResult FileStore::begin(std::uint32_t batch, const std::string& name, std::uint64_t size) {
  const auto folder = batches_.with([&](auto& batches) -> std::optional<std::filesystem::path> {
    auto it = batches.find(batch);
    if (it == batches.end()) return std::nullopt;
    return it->second;
  });
  if (!folder) return CommandResult::error(kNoBatch);
  std::error_code error;
  // The folder is created for each file, so a folder deleted between two files of a batch is made
  // again.
  std::filesystem::create_directories(*folder, error);
  if (error) return CommandResult::error("Lirra can't use " + path_text(*folder) + ": " + error.message());

  // The cleaned name cannot leave the folder: no separators, no "..".
  const std::string clean = clean_file_name(name);
  // The handle and the current time both go into the part name, so two files with the same cleaned
  // name in one folder get separate part files. create_new would refuse a clash anyway.
  const std::uint32_t handle = next_id();
  const auto part_path = *folder / part_file_name(clean, unix_nanos_now(), handle);
  int failure = 0;
  OpenHandle file(create_new(part_path, failure));
  if (!file) return CommandResult::error(system_error_text(failure));
  // Unbuffered: each append reaches the system at once, so a full disk fails
  // the append that does not fit instead of a later one.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);

  // File creation above runs unlocked; only the map insert holds the lock.
  std::lock_guard lock(open_lock_);
  // written starts at 0, and size is the promised total that append and close check against.
  open_[handle] = OpenFile{std::move(file), part_path, *folder, clean, size, 0};
  return CommandResult::ok(Json{{"handle", handle}});
}

// In this form the handle comes from the request headers and the bytes from the body. A call
// without a body is refused before the headers are read.
CommandResult FileStore::append(const CommandCall& call) {
  if (!call.has_body) return CommandResult::error(kExpectedBytes);
  const auto handle = parse_handle_header(call.headers);
  if (!handle) return CommandResult::error(kNoHandle);
  return append(*handle, call.body.data(), call.body.size());
}

CommandResult FileStore::append(std::uint32_t handle, const std::uint8_t* data, std::size_t length) {
  std::lock_guard lock(open_lock_);
  auto it = open_.find(handle);
  if (it == open_.end()) return CommandResult::error(kNotOpen);
  OpenFile& record = it->second;
  // Written as size minus written so the test cannot overflow. For example, with size 10 and
  // written 8, at most 2 more bytes are accepted. Because written only grows after this check, it
  // never exceeds size.
  if (length > record.size - record.written) return CommandResult::error(kTooMany);
  // After close the record stays in open_ but holds no file, so late appends fail here.
  if (!record.file) return CommandResult::error(kClosed);
  if (length == 0) return CommandResult::ok();
  errno = 0;
  if (std::fwrite(data, 1, length, record.file.get()) != length) {
    const int failure = errno;
    // Whatever part of the bytes did land is overwritten by the next append.
    std::clearerr(record.file.get());
    // The position goes back to the last counted byte so that written keeps matching the file's
    // contents.
    std::fseek(record.file.get(), static_cast<long>(record.written), SEEK_SET);
    return CommandResult::error(system_error_text(failure ? failure : EIO));
  }
  record.written += length;
  return CommandResult::ok();
}

CommandResult FileStore::close(std::uint32_t handle) {
  std::lock_guard lock(open_lock_);
  auto it = open_.find(handle);
  if (it == open_.end()) return CommandResult::error(kNotOpen);
  OpenFile& record = it->second;
  // Close is refused until exactly size bytes have arrived. A second close finds no file and
  // answers ok.
  if (record.written != record.size) return CommandResult::error(kShort);
  if (!record.file) return CommandResult::ok();
  OpenHandle file = std::move(record.file);
  std::optional<std::string> failure;
  // A flush failure is kept in preference to an fclose error, so the first failure is the one
  // reported. release hands the pointer to fclose so the handle does not close it a second time.
  if (services_.disk) failure = services_.disk->flush_to_disk(file.get());
  errno = 0;
  if (std::fclose(file.release()) != 0 && !failure) failure = system_error_text(errno ? errno : EIO);
  if (failure) return CommandResult::error(*failure);
  return CommandResult::ok();
}

CommandResult FileStore::finish(std::uint32_t handle) {
  std::optional<OpenFile> record;
  {
    std::lock_guard lock(open_lock_);
    auto it = open_.find(handle);
    if (it == open_.end()) return CommandResult::error(kNotOpen);
    // The record leaves the map under the lock, and the rename work runs unlocked so it does not
    // hold up appends to other files. The handle is gone whether finish succeeds or not.
    record.emplace(std::move(it->second));
    open_.erase(it);
  }
  // Finishing a file that was not closed, or is short, deletes the part file; that transfer must
  // start over.
  if (record->file || record->written != record->size) {
    record->file.reset();
    std::error_code ignored;
    std::filesystem::remove(record->part_path, ignored);
    return CommandResult::error(kNotClosed);
  }
  return give_final_name(std::move(*record));
}

// Claims the first free final name with an empty file that nobody else can
// take in the meantime, then moves the finished part file onto it.
CommandResult FileStore::give_final_name(OpenFile record) {
  // Candidates are tried in order. EEXIST moves on to the next; any other error stops the attempt
  // and leaves the part file for the sweep.
  for (int i = 0; i < kFinalNameTries; ++i) {
    const auto final_path = record.folder / final_name_candidate(record.name, i);
    int failure = 0;
    std::FILE* placeholder = create_new(final_path, failure);
    if (!placeholder) {
      if (failure == EEXIST) continue;
      return CommandResult::error(system_error_text(failure));
    }
    // The empty placeholder reserves the name, and the rename then replaces it with the finished
    // file.
    std::fclose(placeholder);
    std::error_code error;
    std::filesystem::rename(record.part_path, final_path, error);
    // The placeholder is removed so the name is free again. The part file stays, and the record is
    // dropped with it.
    if (error) {
      std::error_code ignored;
      std::filesystem::remove(final_path, ignored);
      return CommandResult::error(error.message());
    }
    // Only paths recorded here can be revealed later.
    saved_.with([&](auto& saved) { saved.insert(final_path); });
    return CommandResult::ok(path_text(final_path));
  }
  return CommandResult::error(kNoFreeName);
}

CommandResult FileStore::abort(std::uint32_t handle) {
  std::optional<OpenFile> record;
  {
    std::lock_guard lock(open_lock_);
    auto it = open_.find(handle);
    // An unknown handle answers ok, so aborting twice, or after finish, is harmless.
    if (it == open_.end()) return CommandResult::ok();
    record.emplace(std::move(it->second));
    open_.erase(it);
  }
  record->file.reset();
  std::error_code ignored;
  std::filesystem::remove(record->part_path, ignored);
  return CommandResult::ok();
}

CommandResult FileStore::read(const std::filesystem::path& path, std::uint64_t offset, std::uint32_t length) {
  // Only paths given to files_dropped may be read, matched as exact paths.
  const bool dropped = dropped_.with([&](const auto& files) { return files.count(path) > 0; });
  if (!dropped) return CommandResult::error(kOnlyDropped);
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(open_file(path, "rb"));
  if (!file) return CommandResult::error(system_error_text(errno));
  // A single read returns at most kMaxRead bytes whatever length is asked for.
  Bytes buffer(std::min(length, kMaxRead));
  // At or past the end there is nothing to read; a file system may refuse to
  // even seek that far.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return CommandResult::error(system_error_text(errno));
  const long end = std::ftell(file.get());
  if (end < 0) return CommandResult::error(system_error_text(errno));
  // With offset 100 on a 100-byte file, this answers with no bytes and no error.
  if (offset >= static_cast<std::uint64_t>(end)) return CommandResult::bytes({});
  if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0)
    return CommandResult::error(system_error_text(errno));
  std::size_t filled = 0;
  // fread may return fewer bytes than asked, so the loop goes on until the buffer is full, the
  // file ends or an error occurs. The resize then trims a short final read.
  while (filled < buffer.size()) {
    const std::size_t got = std::fread(buffer.data() + filled, 1, buffer.size() - filled, file.get());
    if (got == 0) {
      if (std::ferror(file.get())) return CommandResult::error(system_error_text(errno ? errno : EIO));
      break;
    }
    filled += got;
  }
  buffer.resize(filled);
  return CommandResult::bytes(std::move(buffer));
}

CommandResult FileStore::reveal(const std::filesystem::path& path) {
  const bool saved = saved_.with([&](const auto& files) { return files.count(path) > 0; });
  if (!saved) return CommandResult::error(kOnlySaved);
  if (!services_.file_manager) return CommandResult::error("There is no file manager to show the file");
  if (auto failure = services_.file_manager->show_item(path)) return CommandResult::error(*failure);
  return CommandResult::ok();
}

void FileStore::files_dropped(const std::vector<std::filesystem::path>& paths) {
  Json list = Json::array();
  std::vector<std::filesystem::path> accepted;
  for (const auto& path : paths) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);  // a link counts as what it points to
    // Folders, missing paths and anything whose status or size cannot be read are skipped
    // silently. Only accepted paths become readable and are listed to the main window.
    if (error || !std::filesystem::is_regular_file(status)) continue;
    const auto size = std::filesystem::file_size(path, error);
    if (error) continue;
    const auto name = path.filename();
    list.push_back(Json{{"path", path_text(path)}, {"name", name.empty() ? std::string("file") : path_text(name)},
                        {"size", size}});
    accepted.push_back(path);
  }
  dropped_.with([&](auto& dropped) { dropped.insert(accepted.begin(), accepted.end()); });
  if (services_.events) services_.events->send(kEventFilesDropped, list, std::string(kMainLabel));
}

// Only names that is_part_file_name recognises are touched. A folder that cannot be opened, or an
// iteration error, ends the sweep quietly, and a file whose time cannot be read is kept.
void sweep_part_files(const std::filesystem::path& folder, std::filesystem::file_time_type now) {
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (!is_part_file_name(path_text(entry->path().filename()))) continue;
    std::error_code ignored;
    const auto written = entry->last_write_time(ignored);
    if (ignored) continue;
    // A part file last written 25 hours before now is removed; one written 23 hours before is
    // kept.
    if (now - written > std::chrono::hours(24)) std::filesystem::remove(entry->path(), ignored);
  }
}

}  // namespace lirra
