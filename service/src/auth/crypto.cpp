/*
 * Wraps libsodium for the service's few needs: unpadded base64url both ways, SHA-256, random
 * tokens, constant-time comparison and detached Ed25519 verification, plus alphabet and length
 * checks. isKey joins isToken with base64urlDecode to accept only keys of an exact size.
 * cryptoInit must succeed before the other functions, since libsodium needs sodium_init first.
 */
#include "auth/crypto.hpp"

#include <array>
#include <cstdint>

#include <sodium.h>

#include <vector>

namespace lirra::sync {

// sodium_init answers 0 the first time, 1 when already done and -1 on failure, so calling it again
// is harmless.
bool cryptoInit() { return sodium_init() >= 0; }

std::optional<std::string> base64urlDecode(std::string_view text) {
  // Three bytes for every four characters plus room for a partial last group: 43 characters give a
  // 35-byte buffer for 32 bytes.
  std::vector<unsigned char> out(text.size() * 3 / 4 + 3);
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  // Decoding stops at the first byte outside the alphabet; requiring `end` at the text's end
  // refuses any text with something left over.
  if (end != text.data() + text.size()) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out.data()), len);
}

std::string base64urlEncode(std::string_view bytes) {
  // The encoded length includes a terminating NUL, which the resize below trims off: 32 bytes
  // become 43 characters.
  size_t cap = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string out(cap, '\0');
  sodium_bin2base64(out.data(), cap, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string sha256(std::string_view bytes) {
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  auto d = sha256(bytes);
  // One more byte for the NUL that sodium_bin2hex writes, popped after.
  std::string hex(d.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(d.data()), d.size());
  hex.pop_back();
  return hex;
}

std::string randomToken(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64urlEncode(raw);
}

bool equalConstantTime(std::string_view a, std::string_view b) {
  // Texts of different length are unequal at once, so only the content is compared in constant
  // time; the length itself is not hidden.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool verifyEd25519(std::string_view signature, std::string_view message, std::string_view publicKey) {
  // Wrong sizes are refused before libsodium reads its fixed-size buffers.
  if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

namespace {

// Which bytes base64url uses. Bodies of pushes are checked byte by byte, about
// 100 KB a request: a table and no early exit keep that loop short and branch-free.
constexpr std::array<uint8_t, 256> kBase64url = [] {
  // One for each of the 64 base64url characters, zero for every other byte.
  std::array<uint8_t, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 1;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = 1;
  for (int c = '0'; c <= '9'; ++c) t[c] = 1;
  t['-'] = t['_'] = 1;
  return t;
}();

}  // namespace

bool isToken(std::string_view text, size_t min, size_t max) {
  if (text.size() < min || text.size() > max) return false;
  uint8_t ok = 1;
  // Any byte outside the alphabet clears `ok`, and the loop still runs to the end.
  for (unsigned char c : text) ok &= kBase64url[c];
  return ok != 0;
}

bool isKey(std::string_view text, size_t bytes) {
  // Twice `bytes` is a cheap upper bound on the text before decoding; the decoded size must then
  // match exactly.
  if (!isToken(text, 1, bytes * 2)) return false;
  auto raw = base64urlDecode(text);
  return raw && raw->size() == bytes;
}

}  // namespace lirra::sync
