/*
 * Reads back whom a file or folder's access list lets in, for tests that compare it with the
 * current user's SID. user_sid_text takes the user from the process token and turns its SID into
 * text; allowed walks a path's DACL, keeps only the allowing entries and drops the system's SID,
 * so a folder open to its user alone reads as a one-element list.
 */
#include "tests/win32/support/access_list.h"

// After <windows.h>, which these need.
#include <aclapi.h>
#include <sddl.h>

namespace lirra::platform::win32::testing {

namespace {

// The well-known SID of the local system account, left out of every result.
constexpr const wchar_t* kSystem = L"S-1-5-18";

}  // namespace

std::wstring user_sid_text() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  // The first call, with no buffer, only learns the size the second call needs.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
  std::wstring sid = text ? text : L"";
  LocalFree(text);
  return sid;
}

std::vector<std::wstring> allowed(const std::filesystem::path& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::vector<std::wstring> sids;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return {L"<unreadable>"};
  // A null DACL lets everyone in, which is reported as one entry.
  if (!dacl) sids.push_back(L"<no list: everybody>");
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    // Only allowing entries count; denying and other entry types are skipped.
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart), &text);
    // A SID that cannot be turned into text is recorded as "?".
    if (!text || std::wstring(text) != kSystem) sids.push_back(text ? text : L"?");
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sids;
}

}  // namespace lirra::platform::win32::testing
