#include <QCoreApplication>
#include <QStandardPaths>

#include "platform/x11/per_user_installer.h"
#include "platform/x11/qt_https_client.h"
#include "platform/x11/portal_appearance.h"
#include "platform/x11/qt_image_codec.h"
#include "app_config.h"
#include "platform/x11/secret_service_store.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_platform.h"

namespace lirra::platform {

namespace x11 {

XdgFolders::XdgFolders() {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!downloads.isEmpty()) downloads_ = std::filesystem::path(downloads.toStdString());
}

}  // namespace x11

Platform make_platform() {
  Platform platform;
  platform.folders = std::make_unique<x11::XdgFolders>();
  platform.private_folders = std::make_unique<x11::PosixPrivateFolders>();
  platform.environment = std::make_unique<x11::LinuxEnvironment>();
  platform.url_opener = std::make_unique<x11::XdgUrlOpener>();
  platform.window_hints = std::make_unique<x11::X11WindowHints>();
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) program = QCoreApplication::applicationFilePath().toStdString();
  platform.login_item = std::make_unique<x11::XdgLoginItem>(*platform.folders, program);
  platform.global_shortcut = std::make_unique<x11::X11GlobalShortcut>();
  platform.active_window = std::make_unique<x11::X11ActiveWindow>();
  platform.clipboard = std::make_unique<x11::QtClipboard>();
  platform.image_codec = std::make_unique<x11::QtImageCodec>();
  platform.key_injector = std::make_unique<x11::XTestKeyInjector>();
  platform.file_manager = std::make_unique<x11::FreedesktopFileManager>(*platform.url_opener);
  platform.folder_picker = std::make_unique<x11::QtFolderPicker>();
  platform.disk = std::make_unique<x11::PosixDisk>();
  platform.https = std::make_unique<x11::QtHttpsClient>();
  platform.installer = std::make_unique<x11::PerUserInstaller>(program);
  platform.appearance = std::make_unique<x11::PortalAppearance>();
  platform.credentials = std::make_unique<x11::SecretServiceStore>(config::kIdentifier);
  return platform;
}

}  // namespace lirra::platform
