#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QUrl>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

namespace {

// How long a file manager may take to answer before the folder opens instead.
constexpr int kShowItemsTimeoutMs = 3000;

QString local_path(const std::filesystem::path& path) { return QFile::decodeName(QByteArray(path.c_str())); }

}  // namespace

std::optional<std::string> FreedesktopFileManager::show_item(const std::filesystem::path& file) {
  // File managers that follow the freedesktop interface open the folder with
  // the file selected.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(local_path(file)).toString(QUrl::FullyEncoded)} << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kShowItemsTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return std::nullopt;
  // Without one, the folder itself opens in whatever handles folders; the
  // path is xdg-open's only argument, never part of a shell command.
  return opener_.open(file.parent_path().string());
}

}  // namespace lirra::platform::x11
