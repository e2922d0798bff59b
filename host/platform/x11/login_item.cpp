#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <system_error>

#include "core/autostart.h"
#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

namespace {

constexpr const char* kNoConfigFolder = "cannot find the user's config folder (HOME is not set)";

}  // namespace

XdgLoginItem::XdgLoginItem(const KnownFolders& folders) : folders_(folders) {}

std::optional<std::filesystem::path> XdgLoginItem::entry_path() const {
  auto home = folders_.config_home();
  if (!home) return std::nullopt;
  return *home / "autostart" / autostart_file_name();
}

std::variant<bool, std::string> XdgLoginItem::is_enabled() {
  auto path = entry_path();
  if (!path) return std::string(kNoConfigFolder);
  std::error_code error;
  const auto status = std::filesystem::status(*path, error);
  if (status.type() == std::filesystem::file_type::not_found) return false;
  if (error) return error.message();
  QFile file(QString::fromStdString(path->string()));
  if (!file.open(QIODevice::ReadOnly)) return file.errorString().toStdString();
  const QByteArray text = file.readAll();
  return autostart_entry_enabled(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

std::optional<std::string> XdgLoginItem::enable() {
  auto path = entry_path();
  if (!path) return std::string(kNoConfigFolder);
  const QString program = QCoreApplication::applicationFilePath();
  auto entry = autostart_entry(program.toStdString());
  if (!entry) return "cannot write the program's location " + program.toStdString() + " into an autostart entry";
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return error.message();
  QSaveFile file(QString::fromStdString(path->string()));
  if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
  file.write(entry->data(), static_cast<qint64>(entry->size()));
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

}  // namespace lirra::platform::x11
