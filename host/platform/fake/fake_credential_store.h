#pragma once
// A credential store in memory: entries by user name, a switch that makes the
// whole store unavailable, one that makes it locked (reads of a locked store
// find nothing, as a locked keyring's do), one entry name whose writes fail,
// and one that makes the store keep something else than what was written.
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
    auto it = locked ? entries.end() : entries.find(user);
    if (it == entries.end()) return CredentialFailure{CredentialFailure::Kind::Missing, "not found: " + user};
    return it->second;
  }
  std::optional<CredentialFailure> write(const std::string& user, const std::string& secret) override {
    if (unavailable) return CredentialFailure{CredentialFailure::Kind::Unavailable, *unavailable};
    if (locked) return CredentialFailure{CredentialFailure::Kind::Unavailable, *locked};
    if (refuse_write == user) return CredentialFailure{CredentialFailure::Kind::Other, "refused: " + user};
    entries[user] = garble ? secret + "~" : secret;
    return std::nullopt;
  }
  std::optional<CredentialFailure> remove(const std::string& user) override {
    if (unavailable) return CredentialFailure{CredentialFailure::Kind::Unavailable, *unavailable};
    if (locked) return CredentialFailure{CredentialFailure::Kind::Unavailable, *locked};
    if (entries.erase(user) == 0) return CredentialFailure{CredentialFailure::Kind::Missing, "not found: " + user};
    return std::nullopt;
  }

  std::optional<CredentialFailure> closed() override {
    if (locked) return CredentialFailure{CredentialFailure::Kind::Unavailable, *locked};
    return std::nullopt;
  }
  void watch(std::function<void()> on_change) override { on_change_ = std::move(on_change); }
  // The keyring appears or is unlocked: the watcher hears of it.
  void open_up() {
    unavailable.reset();
    locked.reset();
    if (on_change_) on_change_();
  }

  std::map<std::string, std::string> entries;
  std::optional<std::string> unavailable;
  std::optional<std::string> locked;
  std::string refuse_write;
  bool garble = false;

 private:
  std::function<void()> on_change_;
};

}  // namespace lirra::platform::fake
