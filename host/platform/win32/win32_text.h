#pragma once
// Text conversions at the Win32 boundary: the program speaks UTF-8, Windows UTF-16.
#include <windows.h>

#include <string>
#include <string_view>

namespace lirra::platform::win32 {

// Invalid UTF-8 becomes U+FFFD rather than failing: a text always arrives.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);
// The system's description of an error code (GetLastError), without the line end.
std::string error_text(DWORD code);
// A command-line argument quoted the way CommandLineToArgvW and the C runtime read it back.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace lirra::platform::win32
