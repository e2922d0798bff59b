#pragma once
// The device's sync identity in the credential store. The host keeps it as
// one opaque text (it never parses it) cut into numbered pieces, because one
// credential holds only a limited amount of text; the number of pieces has an
// entry of its own and is written last, so an interrupted save reads as
// "nothing stored".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/events.h"
#include "platform/credential_store.h"

namespace lirra {

inline constexpr std::size_t kIdentityPieceChars = 1200;
// Pieces 0-7 are always swept, which also removes what an interrupted save
// left behind before its count was written.
inline constexpr std::uint64_t kIdentitySweepPieces = 8;
inline constexpr const char* kIdentityCountEntry = "identity.count";
inline constexpr const char* kMissingEntryText = "No matching entry found in secure storage";
inline constexpr const char* kBadCountText = "The stored identity count is not a decimal number";
// The entry the store-and-read-back check writes and removes again.
inline constexpr const char* kIdentityProbeEntry = "identity.probe";
inline constexpr const char* kProbeMismatchText = "The keyring did not give back what Lirra stored in it";

// "identity." and the piece number.
std::string identity_piece_entry(std::uint64_t index);

// Cuts a UTF-8 text into pieces of at most 1200 characters (code points);
// the empty text gives no piece.
std::vector<std::string> split_identity(const std::string& text);

// An unsigned 64-bit decimal: an optional "+", then digits only.
std::optional<std::uint64_t> parse_piece_count(const std::string& text);

class IdentityStore {
 public:
  explicit IdentityStore(platform::CredentialStore& store) : store_(store) {}

  // The stored text, "" for a count of 0, or null when no count entry exists.
  CommandResult load();
  CommandResult save(const std::string& json);
  CommandResult clear();
  // Whether an identity could be kept now: writes a throw-away entry, reads
  // it back and removes it. Asked before anything is made on the sync
  // service, so that an account is never created for keys that cannot be
  // kept. Null, or why not.
  CommandResult check();

 private:
  platform::CredentialStore& store_;
};

// identity_load, identity_save, identity_clear and identity_check on the
// dispatcher; every window hears `lirra://keyring` when the store may just
// have become usable.
void install_identity_commands(Dispatcher& dispatcher, platform::CredentialStore* store, EventSink& events);

}  // namespace lirra
