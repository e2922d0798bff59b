#pragma once
#include <optional>
#include <string>
#include <variant>

namespace lirra::platform {

// The operating system's store of secrets for the current user. An entry is
// addressed by a service and a user name and holds one text.
class CredentialStore {
 public:
  // What a missing entry is reported as, in every backend, so that the
  // identity can tell "nothing stored" from a failing store.
  static constexpr const char* kNoEntryText = "No matching entry found in secure storage";

  struct Error {
    std::string text;  // the store's own wording, or kNoEntryText
    bool not_found = false;
  };

  virtual ~CredentialStore() = default;
  // The secret, or why it cannot be had.
  virtual std::variant<std::string, Error> read(const std::string& service, const std::string& user) = 0;
  // Creates the entry or replaces its secret; nullopt on success.
  virtual std::optional<Error> write(const std::string& service, const std::string& user,
                                     const std::string& secret) = 0;
  // nullopt on success; a missing entry answers not_found.
  virtual std::optional<Error> remove(const std::string& service, const std::string& user) = 0;
};

}  // namespace lirra::platform
