// Owner-only folders through access control lists: a protected list (nothing
// inherited from the parent) with one entry, full control for this user.
#include "platform/win32/win32_platform.h"
// After <windows.h>, which these need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>

namespace lirra::platform::win32 {

namespace {

// The current user's security identifier, as the process token has it.
std::vector<std::uint8_t> user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  std::vector<std::uint8_t> sid;
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* start = static_cast<const std::uint8_t*>(user);
    sid.assign(start, start + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

// A list whose one entry gives `sid` everything, handed down to what the
// folder will hold.
struct OwnerOnlyAcl {
  std::vector<std::uint8_t> sid;
  PACL acl = nullptr;
  ~OwnerOnlyAcl() {
    if (acl) LocalFree(acl);
  }
};

bool make_owner_only_acl(OwnerOnlyAcl& out) {
  out.sid = user_sid();
  if (out.sid.empty()) return false;
  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = GENERIC_ALL;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
  entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(out.sid.data());
  return SetEntriesInAclW(1, &entry, nullptr, &out.acl) == ERROR_SUCCESS;
}

// Whether every entry of `acl` that allows anything names `sid` (or the
// system itself, which may enter every folder anyway); a missing list lets
// everybody in.
bool only_allows(PACL acl, PSID sid) {
  if (!acl) return false;
  BYTE system[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system;
  if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size)) return false;
  ACL_SIZE_INFORMATION info{};
  if (!GetAclInformation(acl, &info, sizeof info, AclSizeInformation)) return false;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;  // an entry we cannot judge
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    const PSID named = reinterpret_cast<PSID>(&allowed->SidStart);
    if (!EqualSid(named, sid) && !EqualSid(named, system)) return false;
  }
  return true;
}

}  // namespace

bool Win32PrivateFolders::create(const std::filesystem::path& path) {
  OwnerOnlyAcl acl;
  if (!make_owner_only_acl(acl)) return false;
  SECURITY_DESCRIPTOR descriptor{};
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl.acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return false;
  // Made with its final list in one step, so the folder is never open to
  // others, not even for a moment.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  return CreateDirectoryW(path.c_str(), &attributes) != 0;
}

bool Win32PrivateFolders::is_private(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // A link or junction planted in the folder's place is never followed.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  std::vector<std::uint8_t> sid = user_sid();
  if (sid.empty()) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const bool own = owner && EqualSid(owner, sid.data());
  const bool closed = own && only_allows(dacl, sid.data());
  LocalFree(descriptor);
  if (!own) return false;
  if (closed) return true;
  // A folder of this user's that is open to others is closed first.
  OwnerOnlyAcl acl;
  if (!make_owner_only_acl(acl)) return false;
  std::wstring name = path.wstring();
  if (SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, acl.acl, nullptr) != ERROR_SUCCESS)
    return false;
  // Private only if the system now shows the closed list.
  dacl = nullptr;
  descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return false;
  const bool now_closed = only_allows(dacl, sid.data());
  LocalFree(descriptor);
  return now_closed;
}

}  // namespace lirra::platform::win32
