/*
 * Builds the Windows platform: one Win32 object per interface, each owned by the returned
 * Platform. The login item is named after the product and points at this program's own path, and
 * credentials are kept under the identifier.
 */
#include "app_config.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace lirra::platform {

namespace {

std::filesystem::path own_program() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // GetModuleFileNameW returns the buffer size when it cuts the path short, so only a smaller
    // length means the whole path fit: a 300-character path in 260 slots gives 260, the buffer
    // grows to 520 and the call repeats. A failure returns 0, which ends as an empty path.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // a long path: try again with more room
  }
}

}  // namespace

// The shortcut, appearance and folder picker objects bind to the thread that makes them, so call
// this on the UI thread.
Platform make_platform() {
  Platform platform;
  platform.folders = std::make_unique<win32::Win32Folders>();
  platform.environment = std::make_unique<win32::Win32Environment>();
  platform.url_opener = std::make_unique<win32::Win32UrlOpener>();
  platform.window_hints = std::make_unique<win32::Win32WindowHints>();
  platform.login_item = std::make_unique<win32::Win32LoginItem>(win32::to_wide(config::kProductName), own_program());
  platform.global_shortcut = std::make_unique<win32::Win32GlobalShortcut>();
  platform.active_window = std::make_unique<win32::Win32ActiveWindow>();
  platform.clipboard = std::make_unique<win32::Win32Clipboard>();
  platform.key_injector = std::make_unique<win32::Win32KeyInjector>();
  platform.file_manager = std::make_unique<win32::Win32FileManager>();
  platform.credentials = std::make_unique<win32::Win32CredentialStore>(config::kIdentifier);
  platform.private_folders = std::make_unique<win32::Win32PrivateFolders>();
  platform.image_codec = std::make_unique<win32::WicImageCodec>();
  platform.folder_picker = std::make_unique<win32::Win32FolderPicker>();
  platform.disk = std::make_unique<win32::Win32Disk>();
  platform.appearance = std::make_unique<win32::Win32Appearance>();
  platform.https = std::make_unique<win32::WinHttpClient>();
  // Without a temporary folder there is nowhere to put an installer: no
  // installer step, so no update check runs.
  if (auto temp = win32::Win32Folders().temp()) platform.installer = std::make_unique<win32::Win32Installer>(*temp);
  return platform;
}

}  // namespace lirra::platform
