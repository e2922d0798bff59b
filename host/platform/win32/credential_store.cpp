#include "platform/win32/win32_platform.h"
// After <windows.h>, which these need.
#include <wincred.h>
#include "platform/win32/win32_text.h"

namespace lirra::platform::win32 {

namespace {

CredentialFailure store_failure(DWORD code) {
  switch (code) {
    case ERROR_NOT_FOUND:
      return {CredentialFailure::Kind::Missing, error_text(code)};
    // No Credential Manager for this logon (a service account, a profile
    // that was never loaded): nothing can be stored until that changes.
    case ERROR_NO_SUCH_LOGON_SESSION:
      return {CredentialFailure::Kind::Unavailable, error_text(code)};
    default:
      return {CredentialFailure::Kind::Other, error_text(code)};
  }
}

}  // namespace

std::wstring Win32CredentialStore::target_name(const std::string& user) const { return to_wide(user + "." + service_); }

std::variant<std::string, CredentialFailure> Win32CredentialStore::read(const std::string& user) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target_name(user).c_str(), CRED_TYPE_GENERIC, 0, &credential)) return store_failure(GetLastError());
  // The secret is UTF-16 without an end mark; an odd last byte cannot be part of it.
  const auto* units = reinterpret_cast<const wchar_t*>(credential->CredentialBlob);
  std::wstring secret(units, credential->CredentialBlobSize / sizeof(wchar_t));
  CredFree(credential);
  return to_utf8(secret);
}

std::optional<CredentialFailure> Win32CredentialStore::write(const std::string& user, const std::string& secret) {
  std::wstring target = target_name(user);
  std::wstring user_name = to_wide(user);
  std::wstring blob = to_wide(secret);
  const std::size_t bytes = blob.size() * sizeof(wchar_t);
  // The store's own limit, checked here too so that every Windows version
  // refuses the same secrets with the same words.
  if (bytes > kMaxSecretBytes)
    return CredentialFailure{CredentialFailure::Kind::Other, "The secret is " + std::to_string(bytes) +
                                                                 " bytes; a credential holds at most " +
                                                                 std::to_string(kMaxSecretBytes)};
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user_name.data();
  credential.CredentialBlobSize = static_cast<DWORD>(bytes);
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteW(&credential, 0)) return store_failure(GetLastError());
  return std::nullopt;
}

std::optional<CredentialFailure> Win32CredentialStore::remove(const std::string& user) {
  if (!CredDeleteW(target_name(user).c_str(), CRED_TYPE_GENERIC, 0)) return store_failure(GetLastError());
  return std::nullopt;
}

}  // namespace lirra::platform::win32
