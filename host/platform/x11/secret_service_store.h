#pragma once
#include <QObject>
#include <memory>
#include <string>

#include "platform/credential_store.h"

namespace lirra::platform::x11 {

// Entries of one service name in the freedesktop Secret Service.
class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string service);
  ~SecretServiceStore() override;
  std::variant<std::string, CredentialFailure> read(const std::string& user) override;
  std::optional<CredentialFailure> write(const std::string& user, const std::string& secret) override;
  std::optional<CredentialFailure> remove(const std::string& user) override;
  // Asks the Secret Service itself whether the collection that new entries
  // go to (its default) is locked.
  std::optional<CredentialFailure> closed() override;
  // Hears the service take its name on the session bus (a keyring that
  // starts after Lirra) and the service's collections change (an unlock).
  void watch(std::function<void()> on_change) override;

 private:
  std::string service_;
  std::unique_ptr<QObject> watch_;
};

}  // namespace lirra::platform::x11
