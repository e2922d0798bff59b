#pragma once
// A credential store in memory: entries by user name, a switch that makes the
// whole store unavailable, and one entry name whose writes fail.
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/credential_store.h"

namespace lirra::platform::fake {

class FakeCredentialStore final : public CredentialStore {
 public:
  std::variant<std::string, CredentialFailure> read(const std::string& user) override {
    if (unavailable) return CredentialFailure{CredentialFailure::Kind::Unavailable, *unavailable};
    auto it = entries.find(user);
    if (it == entries.end()) return CredentialFailure{CredentialFailure::Kind::Missing, "not found: " + user};
    return it->second;
  }
  std::optional<CredentialFailure> write(const std::string& user, const std::string& secret) override {
    if (unavailable) return CredentialFailure{CredentialFailure::Kind::Unavailable, *unavailable};
    if (refuse_write == user) return CredentialFailure{CredentialFailure::Kind::Other, "refused: " + user};
    entries[user] = secret;
    return std::nullopt;
  }
  std::optional<CredentialFailure> remove(const std::string& user) override {
    if (unavailable) return CredentialFailure{CredentialFailure::Kind::Unavailable, *unavailable};
    if (entries.erase(user) == 0) return CredentialFailure{CredentialFailure::Kind::Missing, "not found: " + user};
    return std::nullopt;
  }

  std::map<std::string, std::string> entries;
  std::optional<std::string> unavailable;
  std::string refuse_write;
};

}  // namespace lirra::platform::fake
