#pragma once
// Reading a file or folder's access list back, to see whom it lets in.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lirra::platform::win32::testing {

// The string form of the current user's security identifier.
std::wstring user_sid_text();

// Who the access list lets in besides the system (which may enter every
// folder anyway): the SIDs of its allowing entries.
std::vector<std::wstring> allowed(const std::filesystem::path& path);

}  // namespace lirra::platform::win32::testing
