// The installer step of updates on Windows: a release is an installer file,
// and running it replaces the program wherever it is installed.
#include <algorithm>
#include <array>
#include <cctype>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
// After <windows.h>, which it needs.
#include <bcrypt.h>

namespace lirra::platform::win32 {

namespace {

constexpr std::array<std::uint8_t, 8> kCompoundFileMagic{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// 16 random bytes as hex: a folder name nobody can guess ahead of time.
std::optional<std::wstring> random_name() {
  std::array<std::uint8_t, 16> bytes{};
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return std::nullopt;
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring name;
  for (std::uint8_t byte : bytes) {
    name.push_back(kHex[byte >> 4]);
    name.push_back(kHex[byte & 15]);
  }
  return name;
}

bool is_update_folder_name(std::wstring_view name) {
  if (!name.starts_with(Win32Installer::kFolderPrefix)) return false;
  name.remove_prefix(Win32Installer::kFolderPrefix.size());
  return name.size() == 32 &&
         std::all_of(name.begin(), name.end(), [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

// The version as it may appear in a file name; anything else becomes "-".
std::wstring file_name_of(const std::string& version, InstallerKind kind) {
  std::wstring name = L"lirra-";
  for (char c : version)
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' ? wchar_t(c) : L'-');
  return name + (kind == InstallerKind::Package ? L".msi" : L"-setup.exe");
}

// Writes the file, which must not exist yet, in full.
std::optional<std::string> write_new_file(const std::filesystem::path& file, const Bytes& bytes) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return error_text(GetLastError());
  std::size_t written = 0;
  std::optional<std::string> failure;
  while (written < bytes.size() && !failure) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    DWORD done = 0;
    if (!WriteFile(handle, bytes.data() + written, chunk, &done, nullptr) || done == 0)
      failure = error_text(GetLastError());
    written += done;
  }
  if (!CloseHandle(handle) && !failure) failure = error_text(GetLastError());
  return failure;
}

}  // namespace

std::optional<InstallerKind> installer_kind_of(const Bytes& installer) {
  if (installer.size() >= kCompoundFileMagic.size() &&
      std::equal(kCompoundFileMagic.begin(), kCompoundFileMagic.end(), installer.begin()))
    return InstallerKind::Package;
  if (installer.size() >= 2 && installer[0] == 'M' && installer[1] == 'Z') return InstallerKind::Program;
  return std::nullopt;
}

Win32Installer::Win32Installer(std::filesystem::path temp, std::wstring msiexec)
    : temp_(std::move(temp)), msiexec_(std::move(msiexec)) {}

std::wstring Win32Installer::system_msiexec() {
  // By its full path in the system folder: a bare name would be looked up in
  // the current folder and along PATH first.
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32\\msiexec.exe";
  return std::wstring(folder, length) + L"\\msiexec.exe";
}

std::pair<std::wstring, std::wstring> Win32Installer::command(InstallerKind kind,
                                                              const std::filesystem::path& file) const {
  if (kind == InstallerKind::Package) {
    // /norestart: a package that wants a reboot never restarts the machine
    // behind the user's back.
    return {msiexec_, quote_argument(msiexec_) + L" /i " + quote_argument(file.wstring()) + L" /passive /norestart"};
  }
  // The product's NSIS installer reads /P as passive (progress, no pages that
  // ask) and /R as "start the program again when done".
  return {file.wstring(), quote_argument(file.wstring()) + L" /P /R"};
}

std::variant<std::filesystem::path, std::string> Win32Installer::new_private_folder() const {
  auto name = random_name();
  if (!name) return std::string("no random name");
  std::filesystem::path folder = temp_ / (std::wstring(kFolderPrefix) + *name);
  // Creation fails on a folder that already exists, so one planted in
  // advance is never used.
  Win32PrivateFolders folders;
  if (!folders.create(folder)) return error_text(GetLastError());
  return folder;
}

std::optional<std::string> Win32Installer::install_and_start(const Bytes& installer, const std::string& version) {
  const auto kind = installer_kind_of(installer);
  if (!kind) return "the release is neither an installer program nor an installer package";
  auto made = new_private_folder();
  if (auto* failure = std::get_if<std::string>(&made)) return "cannot make a private folder for the installer: " + *failure;
  const auto folder = std::get_if<std::filesystem::path>(&made);
  const std::filesystem::path file = *folder / file_name_of(version, *kind);
  std::optional<std::string> failure;
  if (auto unwritten = write_new_file(file, installer)) failure = "cannot write the installer: " + *unwritten;
  else if (auto unstarted = start(*kind, file)) failure = "cannot start the installer: " + *unstarted;
  else return std::nullopt;
  std::error_code ignored;
  std::filesystem::remove_all(*folder, ignored);
  return failure;
}

std::optional<std::string> Win32Installer::start(InstallerKind kind, const std::filesystem::path& file) const {
  auto [program, command_line] = command(kind, file);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The installer's own folder as its current folder, so that no folder of
  // the installed program is held open while it is replaced.
  const std::wstring folder = file.parent_path().wstring();
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process))
    return error_text(GetLastError());
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
}

void Win32Installer::forget_old_versions() {
  std::error_code error;
  for (std::filesystem::directory_iterator it(temp_, error), end; !error && it != end; it.increment(error)) {
    if (!is_update_folder_name(it->path().filename().wstring())) continue;
    // Only a real folder: a link or junction in its place is never followed.
    const DWORD attributes = GetFileAttributesW(it->path().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    // A folder whose installer still runs stays; the next start tries again.
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

}  // namespace lirra::platform::win32
