#pragma once
#include <string>

#include "platform/credential_store.h"

namespace lirra::platform::x11 {

// Entries of one service name in the freedesktop Secret Service.
class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string service);
  std::variant<std::string, CredentialFailure> read(const std::string& user) override;
  std::optional<CredentialFailure> write(const std::string& user, const std::string& secret) override;
  std::optional<CredentialFailure> remove(const std::string& user) override;

 private:
  std::string service_;
};

}  // namespace lirra::platform::x11
