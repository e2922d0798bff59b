#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/credential_store.h"

namespace lirra {

// The device's sync identity, one opaque text kept in the system's credential
// store. One credential holds little, so the text is cut into numbered pieces
// ("identity.0", "identity.1", …) and their number is kept in "identity.count",
// which is written last: a save cut short leaves no count behind, and a load
// then finds nothing stored rather than half an identity.
class IdentityStore {
 public:
  static constexpr std::size_t kPieceCodePoints = 1200;
  // Always swept on clear: pieces of a save whose count was never written.
  static constexpr std::uint64_t kMinSweep = 8;
  static constexpr const char* kCountName = "identity.count";

  struct Nothing {};  // no identity stored
  struct Failure {
    std::string text;
  };
  using Loaded = std::variant<std::string, Nothing, Failure>;

  IdentityStore(platform::CredentialStore& store, std::string service);

  Loaded load();
  // nullopt on success, else the store's error text.
  std::optional<std::string> save(std::string_view text);
  std::optional<std::string> clear();

 private:
  std::string piece_name(std::uint64_t index) const;
  platform::CredentialStore& store_;
  std::string service_;
};

// The text cut into pieces of 1200 Unicode code points (the last shorter).
std::vector<std::string> identity_pieces(std::string_view utf8);
// The count entry's number: an optional "+" and decimal digits that fit in 64 bits.
std::optional<std::uint64_t> parse_piece_count(std::string_view text);

}  // namespace lirra
