#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.h"

namespace lirra::update {

// A minisign (Ed25519) public key: the 8-byte key id that every signature
// names, and the key itself.
struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the text of minisign's public-key file encoded
// in standard base64 (how the build setting holds it), as that file's text, or
// as its bare key line ("RW…"). The answer on failure is a short reason.
std::variant<MinisignKey, std::string> parse_minisign_key(std::string_view text);

// Checks `message` against a minisign signature: the text of a .minisig file,
// or that text in standard base64. Both of minisign's algorithms are accepted
// (the file's BLAKE2b-512 hash signed, "ED", and the file itself signed, "Ed");
// the key id must be the key's, and the trusted comment must carry a valid
// global signature, so that the comment cannot be swapped. Answers nothing when
// the signature holds, else why not.
std::optional<std::string> minisign_verify(const MinisignKey& key, std::string_view signature,
                                           const Bytes& message);

}  // namespace lirra::update
