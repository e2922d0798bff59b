/*
 * Builds the Platform used in an X11 session. add_desktop_services fills in the services that do
 * not depend on the display server: folders, files, network, login item, installer, appearance,
 * credentials, tray and notifications. make_x11_platform then adds the X11-specific window,
 * shortcut, clipboard and key-injection services and names the session's mechanisms. Where one
 * service holds another by reference, the order of creation matters: file_manager takes
 * url_opener, login_item takes folders, and session.desktop is read through environment, so each
 * of these is created first.
 */
#include <QCoreApplication>
#include <QStandardPaths>

#include "platform/x11/dbus_notifications.h"
#include "platform/x11/per_user_installer.h"
#include "platform/x11/qt_https_client.h"
#include "platform/x11/portal_appearance.h"
#include "platform/x11/qt_image_codec.h"
#include "app_config.h"
#include "platform/x11/secret_service_store.h"
#include "platform/x11/tray_host.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

XdgFolders::XdgFolders() {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // When Qt reports no writable download location (an empty string), downloads_ is left unset.
  if (!downloads.isEmpty()) downloads_ = std::filesystem::path(downloads.toStdString());
}

void add_desktop_services(Platform& platform) {
  platform.folders = std::make_unique<XdgFolders>();
  platform.private_folders = std::make_unique<PosixPrivateFolders>();
  platform.environment = std::make_unique<LinuxEnvironment>();
  platform.url_opener = std::make_unique<XdgUrlOpener>();
  platform.image_codec = std::make_unique<QtImageCodec>();
  platform.file_manager = std::make_unique<FreedesktopFileManager>(*platform.url_opener);
  platform.folder_picker = std::make_unique<QtFolderPicker>();
  platform.disk = std::make_unique<PosixDisk>();
  platform.https = std::make_unique<QtHttpsClient>();
  std::error_code error;
  // /proc/self/exe names the running binary with links resolved; if reading it fails, Qt's own
  // application path is used instead.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) program = QCoreApplication::applicationFilePath().toStdString();
  // The login item and the installer both get this path, and PerUserInstaller derives its version
  // folder and install root from it.
  platform.login_item = std::make_unique<XdgLoginItem>(*platform.folders, program);
  platform.installer = std::make_unique<PerUserInstaller>(program);
  platform.appearance = std::make_unique<PortalAppearance>();
  platform.credentials = std::make_unique<SecretServiceStore>(config::kIdentifier);
  // When XDG_CURRENT_DESKTOP is unset, desktop is left as an empty string.
  platform.session.desktop = platform.environment->variable("XDG_CURRENT_DESKTOP").value_or("");
  platform.tray_host = std::make_unique<DesktopTrayHost>();
  platform.notifications = std::make_unique<DbusNotifications>(
      QString::fromLatin1(config::kProductName), QStringLiteral("lirra"), QString::fromLatin1(config::kIdentifier));
}

Platform make_x11_platform() {
  Platform platform;
  add_desktop_services(platform);
  platform.window_hints = std::make_unique<X11WindowHints>();
  platform.global_shortcut = std::make_unique<X11GlobalShortcut>();
  platform.active_window = std::make_unique<X11ActiveWindow>();
  platform.clipboard = std::make_unique<QtClipboard>();
  platform.key_injector = std::make_unique<XTestKeyInjector>();
  // These labels record which mechanism each of the X11 services above relies on.
  platform.session.session = "x11";
  platform.session.capture_mechanism = "x11-selection";
  platform.session.shortcut_mechanism = "x11-grab";
  platform.session.paste_mechanism = "xtest";
  return platform;
}

}  // namespace lirra::platform::x11
