#pragma once
#include <optional>
#include <string>
#include <variant>

namespace lirra::platform {

// Why a credential operation failed. `Missing` is an entry that does not
// exist; `Unavailable` is a store that does not answer or refuses access
// (no keyring service, a locked keyring the user would not open).
struct CredentialFailure {
  enum class Kind { Missing, Unavailable, Other };
  Kind kind;
  std::string text;  // the store's own words, shown to the user as they are
};

// The current user's credential store, holding secret texts under one
// service name (the program's identifier) and a user name per entry.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::variant<std::string, CredentialFailure> read(const std::string& user) = 0;
  // Replaces any entry of that name.
  virtual std::optional<CredentialFailure> write(const std::string& user, const std::string& secret) = 0;
  virtual std::optional<CredentialFailure> remove(const std::string& user) = 0;
};

}  // namespace lirra::platform
