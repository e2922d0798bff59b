#include "platform/win32/win32_platform.h"
// After <windows.h>, which these need.
#include <wincred.h>
#include "platform/win32/win32_text.h"

namespace lirra::platform::win32 {

namespace {

CredentialStore::Error store_error(DWORD code) {
  if (code == ERROR_NOT_FOUND) return {CredentialStore::kNoEntryText, true};
  return {error_text(code), false};
}

}  // namespace

std::wstring Win32CredentialStore::target_name(const std::string& service, const std::string& user) {
  return to_wide(user + "." + service);
}

std::variant<std::string, CredentialStore::Error> Win32CredentialStore::read(const std::string& service,
                                                                             const std::string& user) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target_name(service, user).c_str(), CRED_TYPE_GENERIC, 0, &credential)) return store_error(GetLastError());
  // The secret is UTF-16 without an end mark; an odd last byte cannot be part of it.
  const auto* units = reinterpret_cast<const wchar_t*>(credential->CredentialBlob);
  std::wstring secret(units, credential->CredentialBlobSize / sizeof(wchar_t));
  CredFree(credential);
  return to_utf8(secret);
}

std::optional<CredentialStore::Error> Win32CredentialStore::write(const std::string& service, const std::string& user,
                                                                  const std::string& secret) {
  std::wstring target = target_name(service, user);
  std::wstring user_name = to_wide(user);
  std::wstring blob = to_wide(secret);
  const std::size_t bytes = blob.size() * sizeof(wchar_t);
  // The store's own limit, checked here too so that every Windows version
  // refuses the same secrets with the same words.
  if (bytes > kMaxSecretBytes)
    return Error{"The secret is " + std::to_string(bytes) + " bytes; a credential holds at most " +
                 std::to_string(kMaxSecretBytes), false};
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user_name.data();
  credential.CredentialBlobSize = static_cast<DWORD>(bytes);
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteW(&credential, 0)) return store_error(GetLastError());
  return std::nullopt;
}

std::optional<CredentialStore::Error> Win32CredentialStore::remove(const std::string& service, const std::string& user) {
  if (!CredDeleteW(target_name(service, user).c_str(), CRED_TYPE_GENERIC, 0)) return store_error(GetLastError());
  return std::nullopt;
}

}  // namespace lirra::platform::win32
