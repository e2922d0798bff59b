// Handing an address or a file to another program, without waiting for it.
#include <algorithm>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace lirra::platform::win32 {

namespace {

// Starts a program with a command line as given; nullopt once it runs.
std::optional<std::string> start_detached(std::wstring command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process))
    return error_text(GetLastError());
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
}

bool has_space_quote_or_control(std::wstring_view text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c <= L' ' || c == L'"' || c == 0x7f; });
}

}  // namespace

std::optional<std::string> Win32UrlOpener::open(const std::string& url) {
  // The handler takes the rest of its command line as the address, unquoted,
  // so an address that could split into more (white space, quotes) is refused.
  const std::wstring address = to_wide(url);
  if (address.empty() || has_space_quote_or_control(address)) return "The address cannot be handed to the system: " + url;
  return start_detached(quote_argument(program_) + L" url.dll,FileProtocolHandler " + address);
}

std::optional<std::string> Win32FileManager::show_item(const std::filesystem::path& file) {
  // Explorer reads /select,"path" itself; it is passed as is, without the
  // C runtime's quoting. A quote cannot be part of a Windows file name.
  const std::wstring path = file.wstring();
  if (path.empty() || path.find(L'"') != std::wstring::npos) return "Not a file path: " + file.string();
  return start_detached(quote_argument(program_) + L" /select,\"" + path + L"\"");
}

}  // namespace lirra::platform::win32
