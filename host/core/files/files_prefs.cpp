/*
 * Reads, checks, writes and locates files.json, the received-files preferences, and picks the
 * default received folder. Loading goes from the path to a whole-file read to parse_files_prefs,
 * and any failure along the way gives default FilesPrefs. Saving serialises the preferences,
 * writes the text and reports only errno text. Folder paths cross the JSON boundary as UTF-8:
 * parsing rebuilds them through u8string, and serialising goes through path_text.
 */
#include "core/files/files_prefs.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

#include "app_config.h"
#include "core/files/files_rules.h"
#include "core/json.h"
#include "core/open_file.h"

namespace lirra {

namespace {

// generic_category turns a POSIX errno value into its message text.
std::string system_error_text(int code) { return std::generic_category().message(code); }

}  // namespace

std::optional<FilesPrefs> parse_files_prefs(std::string_view text) {
  // The parser would skip a byte-order mark; only white space may surround the
  // object.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // The library keeps the last of two equal keys; a repeated key makes the
  // file invalid instead of silently picking one.
  std::set<std::string> seen;
  bool repeated = false;
  // Depth-1 keys are the top-level object's own keys, so a nested object may repeat a key without
  // making the file invalid. Returning true keeps every value.
  Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  Json document = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error gives a discarded value. A top-level array or number fails
  // the object test.
  if (repeated || document.is_discarded() || !document.is_object()) return std::nullopt;
  auto ask = document.find("ask");
  if (ask == document.end() || !ask->is_boolean()) return std::nullopt;
  FilesPrefs prefs;
  prefs.ask = ask->get<bool>();
  if (auto folder = document.find("folder"); folder != document.end()) {
    if (folder->is_string()) {
      const auto& value = folder->get_ref<const std::string&>();
      // An empty text names no folder at all.
      if (!value.empty()) prefs.folder = std::filesystem::path(std::u8string(value.begin(), value.end()));
    } else if (!folder->is_null()) {
      // A folder value that is a number, boolean, array or object makes the whole file invalid,
      // not just the folder.
      return std::nullopt;
    }
  }
  return prefs;
}

std::string serialise_files_prefs(const FilesPrefs& prefs) {
  Json document = Json::object();
  // path_text is used because a path's own UTF-8 conversion can throw on some Windows names.
  document["folder"] = prefs.folder ? Json(path_text(*prefs.folder)) : Json(nullptr);
  document["ask"] = prefs.ask;
  return document.dump(2);
}

std::optional<std::filesystem::path> files_prefs_path(const platform::KnownFolders& folders) {
  auto home = folders.config_home();
  if (!home) return std::nullopt;
  return *home / config::kIdentifier / "files.json";
}

FilesPrefs load_files_prefs(const platform::KnownFolders& folders) {
  auto path = files_prefs_path(folders);
  if (!path) return FilesPrefs{};
  std::ifstream file(*path, std::ios::binary);
  if (!file) return FilesPrefs{};
  std::ostringstream content;
  content << file.rdbuf();
  // bad() catches a read error partway through, so a read error gives the defaults instead of
  // parsing a cut-off prefix.
  if (file.bad()) return FilesPrefs{};
  return parse_files_prefs(content.str()).value_or(FilesPrefs{});
}

std::optional<std::string> save_files_prefs(const platform::KnownFolders& folders, const FilesPrefs& prefs) {
  auto path = files_prefs_path(folders);
  if (!path) return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  const std::string text = serialise_files_prefs(prefs);
  // The unique_ptr closes the file on the early returns after a failed open or write.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_file(*path, "wb"), &std::fclose);
  if (!file) return system_error_text(errno);
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) return system_error_text(errno);
  // release hands the FILE to an explicit fclose so that its result is checked, since buffered
  // bytes may fail only at close. It also stops the unique_ptr from closing the file a second
  // time.
  if (std::fclose(file.release()) != 0) return system_error_text(errno);
  return std::nullopt;
}

std::filesystem::path default_received_folder(const platform::KnownFolders& folders) {
  if (auto downloads = folders.downloads()) return *downloads / "Lirra";
  std::error_code error;
  // When the current folder cannot be read, "." is used, giving the relative path ./Lirra.
  const auto here = std::filesystem::current_path(error);
  return (error ? std::filesystem::path(".") : here) / "Lirra";
}

}  // namespace lirra
