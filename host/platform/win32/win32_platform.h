#pragma once
// The Windows backend of the platform interfaces, on the Win32 API alone.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace lirra::platform::win32 {

// The per-user known folders (SHGetKnownFolderPath) and the temporary folder.
class Win32Folders final : public KnownFolders {
 public:
  std::optional<std::filesystem::path> config_home() const override;  // roaming application data
  std::optional<std::filesystem::path> data_home() const override;    // local application data
  std::optional<std::filesystem::path> downloads() const override;
  std::optional<std::filesystem::path> temp() const override;
  // Windows has no per-user folder emptied at logout; nothing is answered, so
  // what would live there goes under the cache folder instead.
  std::optional<std::filesystem::path> runtime() const override { return std::nullopt; }
  std::optional<std::filesystem::path> cache_home() const override;  // local application data
};

class Win32Environment final : public Environment {
 public:
  std::optional<std::string> variable(const std::string& name) const override;
  std::optional<std::string> host_name() const override;
  std::string os_name() const override { return "windows"; }
};

// The system's URL handler: "rundll32" with "url.dll,FileProtocolHandler" and
// the address. `program` is replaceable so tests can watch the call.
class Win32UrlOpener final : public UrlOpener {
 public:
  explicit Win32UrlOpener(std::wstring program = L"rundll32.exe") : program_(std::move(program)) {}
  std::optional<std::string> open(const std::string& url) override;

 private:
  std::wstring program_;
};

// Explorer, started with the one argument /select,"<path>" so that it opens
// the folder with the file selected.
class Win32FileManager final : public FileManager {
 public:
  explicit Win32FileManager(std::wstring program = L"explorer.exe") : program_(std::move(program)) {}
  std::optional<std::string> show_item(const std::filesystem::path& file) override;

 private:
  std::wstring program_;
};

class Win32WindowHints final : public WindowHints {
 public:
  void skip_taskbar(std::uint64_t native_window) override;
};

// Start at login as a value under HKCU\Software\Microsoft\Windows\CurrentVersion\Run
// holding the quoted program path and --hidden.
class Win32LoginItem final : public LoginItem {
 public:
  Win32LoginItem(std::wstring value_name, std::filesystem::path program);
  std::variant<bool, std::string> is_enabled() override;
  std::optional<std::string> enable() override;
  std::optional<std::string> disable() override;
  // What the Run value holds: "C:\…\lirra.exe" --hidden.
  std::wstring command() const;

 private:
  std::wstring value_name_;
  std::filesystem::path program_;
};

// System-wide shortcuts through RegisterHotKey on a message-only window of the
// thread that made this object (the UI thread): WM_HOTKEY arrives through that
// thread's message loop, so presses run there.
class Win32GlobalShortcut final : public GlobalShortcut {
 public:
  Win32GlobalShortcut();
  ~Win32GlobalShortcut() override;
  bool register_shortcut(const Accelerator& accelerator) override;
  void unregister_all() override;
  void set_on_press(std::function<void()> on_press) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
  int next_id_ = 1;
  std::vector<int> ids_;
  std::function<void()> on_press_;
};

// The virtual key and RegisterHotKey modifiers of an accelerator; nothing when
// this keyboard has no such key.
struct HotKey {
  UINT modifiers = 0;
  UINT key = 0;
};
std::optional<HotKey> hot_key_of(const Accelerator& accelerator);

class Win32ActiveWindow final : public ActiveWindow {
 public:
  std::optional<std::uint64_t> active() override;
  bool activate(std::uint64_t window) override;
};

// Ctrl+V as four keyboard events in one SendInput call.
class Win32KeyInjector final : public KeyInjector {
 public:
  bool type_paste_shortcut() override;
};

// Generic credentials of the current user (CredWriteW / CredReadW /
// CredDeleteW) under one service name. The target name is the user name, a
// dot and the service; the secret is the text in UTF-16, at most 2560 bytes.
class Win32CredentialStore final : public CredentialStore {
 public:
  static constexpr std::size_t kMaxSecretBytes = 2560;
  explicit Win32CredentialStore(std::string service) : service_(std::move(service)) {}
  std::wstring target_name(const std::string& user) const;

  std::variant<std::string, CredentialFailure> read(const std::string& user) override;
  std::optional<CredentialFailure> write(const std::string& user, const std::string& secret) override;
  std::optional<CredentialFailure> remove(const std::string& user) override;

 private:
  std::string service_;
};

// The Windows clipboard. Its formats are reported by their Windows names
// (CF_UNICODETEXT, CF_HDROP, "PNG", "ExcludeClipboardContentFromMonitorProcessing", …)
// and, where the program's own vocabulary has a name for the same content, by
// that name too, read through the Windows format:
//   "text/uri-list" — CF_HDROP's paths as file: addresses
//   "image/png"     — the registered format "PNG"
//   "image/bmp"     — CF_DIBV5 (else CF_DIB) as a BMP file
// Calls from any thread are serialised; the clipboard is owned through a
// message-only window made with the object.
class Win32Clipboard final : public Clipboard {
 public:
  Win32Clipboard();
  ~Win32Clipboard() override;

  std::uint32_t sequence() const override;
  std::optional<std::vector<std::string>> formats() override;
  std::optional<std::vector<std::uint8_t>> read(const std::string& format) override;
  std::optional<std::string> read_text() override;
  bool write_text(const std::string& text) override;
  bool write_file(const std::filesystem::path& file, const std::optional<std::vector<std::uint8_t>>& png) override;
  void close() override;

 private:
  bool open();  // up to six attempts 5 ms apart
  std::mutex mutex_;
  HWND owner_ = nullptr;
  bool closed_ = false;
};

// Pictures through the Windows Imaging Component. The decodable media types
// are those of the decoders installed on this machine, listed once at start.
class WicImageCodec final : public ImageCodec {
 public:
  WicImageCodec();
  bool can_decode(const std::string& media_type) const override;
  std::optional<RgbaImage> decode(const std::vector<std::uint8_t>& data) const override;
  std::optional<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) const override;

 private:
  std::vector<std::string> media_types_;
};

// Owner-only folders: a protected access list whose one entry gives the
// current user full control, handed down to what the folder holds.
class Win32PrivateFolders final : public PrivateFolders {
 public:
  bool create(const std::filesystem::path& path) override;
  bool is_private(const std::filesystem::path& path) override;
};

// FlushFileBuffers on the file's system handle.
class Win32Disk final : public Disk {
 public:
  std::optional<std::string> flush_to_disk(std::FILE* file) override;
};

// The app mode of the personalisation settings: the DWORD AppsUseLightTheme
// under HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize
// (1 light, 0 dark, absent: no preference). Changes arrive as WM_SETTINGCHANGE
// on a hidden window of the thread that made this object (the UI thread).
class Win32Appearance final : public Appearance {
 public:
  static constexpr const wchar_t* kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  static constexpr const wchar_t* kAppsUseLightTheme = L"AppsUseLightTheme";
  Win32Appearance();
  ~Win32Appearance() override;
  std::optional<std::string> color_scheme() const override;
  void set_on_change(std::function<void()> handler) override;

 private:
  std::optional<std::string> read() const;
  void setting_changed();
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<std::string> last_;
  HWND window_ = nullptr;
  std::function<void()> on_change_;
};

// The system's folder dialog (IFileOpenDialog choosing folders). A call from
// a worker thread is carried to the thread that made this object (the UI
// thread) through a message-only window and waits there for the answer.
class Win32FolderPicker final : public FolderPicker {
 public:
  Win32FolderPicker();
  ~Win32FolderPicker() override;
  std::optional<std::filesystem::path> choose_folder(const std::string& title) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
  DWORD ui_thread_ = 0;
};

// HTTPS GETs through WinHTTP, checked against the system's certificate
// store. stop() closes the sessions in flight, which ends their blocking calls.
class WinHttpClient final : public HttpsClient {
 public:
  WinHttpClient() = default;
  ~WinHttpClient() override;
  std::variant<HttpsReply, std::string> get(const std::string& url, const std::string& accept,
                                            std::size_t max_bytes) override;
  void stop() override;

 private:
  std::variant<HttpsReply, std::string> fetch(void* session, const std::wstring& host, std::uint16_t port,
                                              const std::wstring& path, const std::string& accept,
                                              std::size_t max_bytes);
  std::mutex mutex_;
  bool stopped_ = false;
  std::set<void*> sessions_;
};

// What a release's installer file is, told by its first bytes: an installer
// program (a Windows executable, "MZ") or a Windows Installer package (an OLE
// compound file).
enum class InstallerKind { Program, Package };
std::optional<InstallerKind> installer_kind_of(const Bytes& installer);

// Updates through the release's own installer, run in passive mode (progress
// shown, nothing asked): an installer program (NSIS) with /P /R, where /R
// starts the new version once it is in place, or an MSI package through
// msiexec /i … /passive /norestart. The file is written to a new owner-only
// folder with an unguessable name under `temp`, so nobody else can swap it
// between writing and starting; it is started without a shell.
class Win32Installer final : public SelfInstaller {
 public:
  static constexpr std::wstring_view kFolderPrefix = L"lirra-update-";
  // `msiexec` is the full path of msiexec.exe; replaceable so tests can watch the call.
  explicit Win32Installer(std::filesystem::path temp, std::wstring msiexec = system_msiexec());
  static std::wstring system_msiexec();

  // The installer finds the installed copy itself, wherever it is.
  InstallPlace place() const override { return InstallPlace::PerUser; }
  std::optional<std::string> install_and_start(const Bytes& installer, const std::string& version) override;
  // Removes the folders earlier updates left behind (their installer was
  // still running when that version exited).
  void forget_old_versions() override;

  // The program to start and its whole command line for an installer file.
  std::pair<std::wstring, std::wstring> command(InstallerKind kind, const std::filesystem::path& file) const;

 private:
  std::variant<std::filesystem::path, std::string> new_private_folder() const;
  // Starts the installer without waiting for it; nothing once it runs.
  std::optional<std::string> start(InstallerKind kind, const std::filesystem::path& file) const;
  std::filesystem::path temp_;
  std::wstring msiexec_;
};

// The clipboard's file list: a DROPFILES block (file list at offset 20, wide
// characters) and each path in UTF-16 with its NUL, ended by one more NUL.
std::vector<std::uint8_t> drop_files_block(const std::vector<std::filesystem::path>& files);
// The paths of such a block (wide or ANSI); nothing when it is malformed.
std::optional<std::vector<std::filesystem::path>> paths_of_drop_files(const std::vector<std::uint8_t>& block);
// A file: address of a local path, percent-encoded ("file:///C:/a%20b.png").
std::string file_uri(const std::filesystem::path& path);
// A DIB as a BMP file (file header added); nothing when the data is shorter
// than its own header says.
std::optional<std::vector<std::uint8_t>> bmp_file_of_dib(const std::vector<std::uint8_t>& dib);

}  // namespace lirra::platform::win32
