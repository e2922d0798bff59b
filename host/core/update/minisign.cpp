/*
 * Verifies minisign Ed25519 signatures with libsodium. Keys and signatures may come as a minisign
 * file's text or as that text in base64. file_text turns both into plain text, lines_of splits it
 * into lines, and decoded turns one line into bytes. parse_minisign_key reads the key line.
 * minisign_verify checks the file signature first and then the global signature over the trusted
 * comment, and answers the first failure it meets.
 */
#include "core/update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base64.h"

namespace lirra::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Decoded sizes: two algorithm bytes, the 8-byte key id, then either the 32-byte key (42 in all)
// or the 64-byte signature (74 in all).
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;

// Splits on '\n' and drops one '\r' from the end of each line; a final newline adds no empty line.
// Example: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Trims spaces, tabs and line breaks from both ends; text that is all blank gives an empty string.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::optional<Bytes> decoded(std::string_view text) {
  auto result = base64_decode(trimmed(text));
  if (auto* bytes = std::get_if<Bytes>(&result)) return *bytes;
  return std::nullopt;
}

bool starts_with(const Bytes& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The text of a minisign file, whether it came as it is or in base64.
std::optional<std::string> file_text(std::string_view text) {
  const std::string plain = trimmed(text);
  // Plain text is recognised by its untrusted-comment opening. Otherwise the whole input is tried
  // as base64, and the decoded text must open the same way.
  if (plain.rfind(kUntrusted, 0) == 0) return plain;
  auto bytes = decoded(plain);
  if (!bytes || !starts_with(*bytes, kUntrusted)) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::variant<MinisignKey, std::string> parse_minisign_key(std::string_view text) {
  std::optional<Bytes> raw;
  // When the input is not a file, all of it is taken as the bare base64 key line.
  if (auto file = file_text(text)) {
    const auto lines = lines_of(*file);
    if (lines.size() < 2) return std::string("the public key file has no key line");
    raw = decoded(lines[1]);
  } else {
    raw = decoded(text);
  }
  if (!raw || raw->size() != kKeyBytes) return std::string("not a minisign public key");
  // The first two bytes name the algorithm, and a key must carry "Ed". Bytes 2 to 9 are the id and
  // bytes 10 to 41 the key.
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return std::string("not an Ed25519 minisign key");
  MinisignKey key;
  std::copy_n(raw->begin() + 2, 8, key.id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

std::optional<std::string> minisign_verify(const MinisignKey& key, std::string_view signature, const Bytes& message) {
  // sodium_init answers 0 or 1 once the library is ready and a negative number only on failure, so
  // calling it on every verification does no harm.
  if (sodium_init() < 0) return "libsodium cannot start";
  const auto file = file_text(signature);
  if (!file) return "not a minisign signature";
  const auto lines = lines_of(*file);
  if (lines.size() < 4) return "the signature is incomplete";
  const auto sig = decoded(lines[1]);
  if (!sig || sig->size() != kSignatureBytes) return "the signature line is malformed";
  if (lines[2].rfind(kTrusted, 0) != 0) return "the trusted comment is missing";
  // The comment is taken without its prefix, because that text is what the global signature
  // covers.
  const std::string_view trusted = lines[2].substr(kTrusted.size());
  const auto global = decoded(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return "the global signature is malformed";

  // These two bytes choose what was signed: "ED" means the BLAKE2b hash of the message, "Ed" the
  // message itself.
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return "unknown signature algorithm";
  // Bytes 2 to 9 of the signature must equal the key id before any cryptographic check runs.
  if (!std::equal(key.id.begin(), key.id.end(), sig->begin() + 2)) return "signed by another key";
  const std::uint8_t* signature_bytes = sig->data() + 10;

  bool good = false;
  if (prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so the digest is the full unkeyed BLAKE2b-512 hash.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    good = crypto_sign_verify_detached(signature_bytes, digest.data(), digest.size(), key.key.data()) == 0;
  } else {
    good = crypto_sign_verify_detached(signature_bytes, message.data(), message.size(), key.key.data()) == 0;
  }
  if (!good) return "the signature does not match the file";

  // The global signature covers the file's signature and the trusted comment.
  Bytes covered(signature_bytes, signature_bytes + crypto_sign_BYTES);
  // Example: a 64-byte signature and a 20-byte comment give 84 covered bytes.
  covered.insert(covered.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(), key.key.data()) != 0)
    return "the trusted comment's signature does not match";
  return std::nullopt;
}

}  // namespace lirra::update
