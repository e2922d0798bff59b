#pragma once
#include <functional>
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

  // Whether the store can be used now, as far as it can tell without
  // touching any entry: an `Unavailable` failure (its reason) when its
  // service is there but locked, nothing otherwise. A locked keyring may
  // answer "no such entry" to a read, which must not pass for "nothing
  // stored".
  virtual std::optional<CredentialFailure> closed() { return std::nullopt; }
  // `on_change` runs on the UI thread whenever the store may just have
  // become usable (its service appeared, a collection was unlocked).
  virtual void watch(std::function<void()> on_change) { (void)on_change; }
};

}  // namespace lirra::platform
