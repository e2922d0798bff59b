#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lirra::sync {

// Thin wrappers over libsodium: the service only verifies, hashes and draws tokens.
bool cryptoInit();
std::optional<std::string> base64urlDecode(std::string_view text);  // bytes, or nothing
std::string base64urlEncode(std::string_view bytes);
std::string sha256(std::string_view bytes);     // 32 raw bytes
std::string sha256Hex(std::string_view bytes);  // 64 hex digits
std::string randomToken(size_t bytes);          // base64url of fresh random bytes
bool equalConstantTime(std::string_view a, std::string_view b);
// Ed25519 (pure) over `message` with a 32-byte public key; false for any malformed input.
bool verifyEd25519(std::string_view signature, std::string_view message, std::string_view publicKey);

// A text of the base64url alphabet with a length in [min, max].
bool isToken(std::string_view text, size_t min, size_t max);
// A base64url text that decodes to exactly `bytes` bytes.
bool isKey(std::string_view text, size_t bytes);

}  // namespace lirra::sync
