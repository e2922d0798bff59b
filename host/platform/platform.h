#pragma once
#include <memory>

#include "platform/active_window.h"
#include "platform/appearance.h"
#include "platform/clipboard.h"
#include "platform/disk.h"
#include "platform/credential_store.h"
#include "platform/desktop_session.h"
#include "platform/desktop_notifications.h"
#include "platform/desktop_keybindings.h"
#include "platform/environment.h"
#include "platform/file_manager.h"
#include "platform/folder_picker.h"
#include "platform/global_shortcut.h"
#include "platform/image_codec.h"
#include "platform/key_injector.h"
#include "platform/known_folders.h"
#include "platform/login_item.h"
#include "platform/updates.h"
#include "platform/private_folders.h"
#include "platform/tray_host.h"
#include "platform/url_opener.h"
#include "platform/window_hints.h"

namespace lirra::platform {

// Every operating-system service the program uses, built by one backend.
// A member that a backend does not offer yet stays empty, and the features
// that need it say so instead of running.
struct Platform {
  std::unique_ptr<KnownFolders> folders;
  std::unique_ptr<PrivateFolders> private_folders;
  std::unique_ptr<Environment> environment;
  std::unique_ptr<UrlOpener> url_opener;
  std::unique_ptr<LoginItem> login_item;
  std::unique_ptr<WindowHints> window_hints;
  std::unique_ptr<GlobalShortcut> global_shortcut;
  std::unique_ptr<ActiveWindow> active_window;
  std::unique_ptr<Clipboard> clipboard;
  std::unique_ptr<ImageCodec> image_codec;
  std::unique_ptr<KeyInjector> key_injector;
  std::unique_ptr<FileManager> file_manager;
  std::unique_ptr<FolderPicker> folder_picker;
  std::unique_ptr<Disk> disk;
  std::unique_ptr<HttpsClient> https;
  std::unique_ptr<SelfInstaller> installer;
  std::unique_ptr<Appearance> appearance;
  std::unique_ptr<CredentialStore> credentials;
  // What the session offers and which way the backend went for each
  // capability: for Diagnostics and Settings.
  SessionFacts session;
  std::unique_ptr<TrayHost> tray_host;  // empty: assume a tray exists
  std::unique_ptr<DesktopNotifications> notifications;
  // The desktop's own keyboard-shortcut settings (GNOME), for desktops where
  // the program cannot hold a global shortcut itself.
  std::unique_ptr<DesktopKeybindings> desktop_keybindings;
};

// Built once the GUI application object exists; one definition per backend
// (on Linux, platform/linux/ picks the X11 or the Wayland one from the
// session).
Platform make_platform();

}  // namespace lirra::platform
