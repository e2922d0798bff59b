/*
 * Manages an XDG autostart entry for the running program, kept as a file in the "autostart" folder
 * under the user's config home. entry_path builds that path and stable_program picks the program
 * path the entry should name. is_enabled reads the file and lets check_autostart judge it against
 * that program, enable writes autostart_entry's text in one commit, disable deletes the file, and
 * repair rewrites the entry only when check_autostart asks for it. Failures come back as text
 * rather than exceptions, and a missing config home ends every method early.
 */
#include <QFile>
#include <QSaveFile>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/autostart.h"
#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

namespace {

// is_enabled, enable and disable return this when entry_path finds no config home.
constexpr const char* kNoConfigFolder = "cannot find the user's config folder (HOME is not set)";

// What the session's launcher would find: an absolute path, or a bare name
// looked up on PATH.
bool runnable(const std::string& program) {
  namespace fs = std::filesystem;
  // The error_code overload keeps a missing or unreadable path from throwing; such a path simply
  // counts as not executable.
  const auto executable = [](const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
  };
  if (program.empty()) return false;
  // A name with a slash never goes through PATH, and only an absolute one can pass, so "bin/app"
  // gives false at once.
  if (program.find('/') != std::string::npos) return program.front() == '/' && executable(program);
  const char* path = std::getenv("PATH");
  // With PATH unset, this fixed list of folders is searched instead.
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // Empty segments, as in "a::b" or a trailing colon, are skipped rather than taken as the
    // current folder.
    if (!folder.empty() && executable(fs::path(folder) / program)) return true;
    // The last segment has no colon after it, so the loop ends once it has been checked.
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return false;
}

// The entry's text, nothing when there is none, or the error reading it.
std::variant<std::optional<std::string>, std::string> read_entry(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Checked before the error, since status also sets an error code for a missing file; a missing
  // entry means "no entry", not a failure.
  if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>{};
  if (error) return error.message();
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return file.errorString().toStdString();
  const QByteArray text = file.readAll();
  // Copying with an explicit size keeps any zero bytes in the file's text.
  return std::optional<std::string>(std::string(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace

XdgLoginItem::XdgLoginItem(const KnownFolders& folders, std::filesystem::path program)
    : folders_(folders), program_(std::move(program)) {}

std::optional<std::filesystem::path> XdgLoginItem::entry_path() const {
  auto home = folders_.config_home();
  if (!home) return std::nullopt;
  // For example, a config home of /home/u/.config gives /home/u/.config/autostart/ followed by
  // autostart_file_name().
  return *home / "autostart" / autostart_file_name();
}

std::string XdgLoginItem::stable_program() const { return stable_program_path(program_.string(), runnable); }

std::variant<bool, std::string> XdgLoginItem::is_enabled() {
  auto path = entry_path();
  if (!path) return std::string(kNoConfigFolder);
  auto entry = read_entry(*path);
  if (auto* failure = std::get_if<std::string>(&entry)) return *failure;
  // A missing file reaches check_autostart as an empty optional, so it is judged rather than
  // reported as an error.
  return check_autostart(std::get<std::optional<std::string>>(entry), stable_program(), runnable).starts;
}

std::optional<std::string> XdgLoginItem::enable() {
  auto path = entry_path();
  if (!path) return std::string(kNoConfigFolder);
  const std::string program = stable_program();
  auto entry = autostart_entry(program);
  // autostart_entry gives nothing for a program path it cannot express in an entry, and then no
  // file is touched.
  if (!entry) return "cannot write the program's location " + program + " into an autostart entry";
  std::error_code error;
  // The autostart folder may not exist yet; if it already does, this raises no error.
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return error.message();
  QSaveFile file(QString::fromStdString(path->string()));
  if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
  file.write(entry->data(), static_cast<qint64>(entry->size()));
  // QSaveFile writes to a temporary file and commit puts it in place of the entry, so a failed
  // write leaves the earlier entry as it was.
  if (!file.commit()) return file.errorString().toStdString();
  return std::nullopt;
}

std::optional<std::string> XdgLoginItem::disable() {
  auto path = entry_path();
  if (!path) return std::string(kNoConfigFolder);
  std::error_code error;
  std::filesystem::remove(*path, error);  // an entry that is not there is already off
  if (error) return error.message();
  return std::nullopt;
}

void XdgLoginItem::repair() {
  auto path = entry_path();
  if (!path) return;
  auto entry = read_entry(*path);
  const auto* text = std::get_if<std::optional<std::string>>(&entry);
  // A read error, or a check that needs no repair, leaves the entry alone; enable's error text is
  // dropped because repair returns nothing.
  if (!text || !check_autostart(*text, stable_program(), runnable).repair) return;
  (void)enable();
}

}  // namespace lirra::platform::x11
