// Checks the crypto test-vector document with an implementation that shares
// no code with the web app: libsodium for X25519, Ed25519, SHA-256 and
// base64, OpenSSL for HKDF and AES-256-GCM. A drift of the byte formats on
// either side fails here.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;

// Parses the vectors file on the first call and returns the same document afterwards; an
// unreadable file throws, and because a throwing initializer leaves the static unset, the next
// call tries again.
const json& doc() {
  static const json loaded = [] {
    std::ifstream in(LIRRA_VECTORS_FILE);
    if (!in) throw std::runtime_error("cannot read " LIRRA_VECTORS_FILE);
    return json::parse(in);
  }();
  return loaded;
}

Bytes unhex(const std::string& hex) {
  // An empty vector has no buffer, and libsodium takes no null buffer even
  // for zero bytes (an empty salt is a real case).
  if (hex.empty()) return {};
  // Two hex characters make each byte; the whole text must decode and fill the buffer exactly, or
  // the vectors are rejected with an exception.
  Bytes out(hex.size() / 2);
  size_t len = 0;
  if (sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &len, nullptr) != 0 || len != out.size())
    throw std::runtime_error("bad hex in vectors: " + hex);
  return out;
}

std::string tohex(const Bytes& bytes) {
  // bin2hex writes a terminating NUL, so the buffer holds one extra byte that is dropped
  // afterwards.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
  out.pop_back();
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes cat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes slice(const Bytes& b, size_t from, size_t to = SIZE_MAX) {
  // Only the end is clamped, so from must not exceed the size; the default end means the rest,
  // e.g. slice(b, 12) is everything after a 12-byte nonce.
  to = std::min(to, b.size());
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

std::string b64url(const Bytes& b) {
  // The length libsodium reports includes the terminating NUL, which the resize through strlen
  // removes.
  std::string out(sodium_base64_encoded_len(b.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), b.data(), b.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<Bytes> unb64url(const std::string& s) {
  if (s.empty()) return Bytes{};  // no buffer to hand libsodium, as in unhex
  // Decoding never yields more bytes than there are characters, so the text's length bounds the
  // buffer, which is then cut to the decoded length; text libsodium rejects gives nothing.
  Bytes out(s.size());
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), s.data(), s.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// The web app's lenient reading: padding dropped, + and / taken as - and _,
// and bits after the last whole byte ignored (libsodium insists they be zero,
// so they are cleared first).
std::optional<Bytes> readB64urlLeniently(std::string s) {
  while (!s.empty() && s.back() == '=') s.pop_back();
  std::replace(s.begin(), s.end(), '+', '-');
  std::replace(s.begin(), s.end(), '/', '_');
  // A single character after the last full group of four carries only six bits, less than a byte,
  // so it cannot be read.
  if (s.size() % 4 == 1) return std::nullopt;
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // Spare bits of a short last group: two characters hold 12 bits, one byte plus 4 spare; three
  // hold 18 bits, two bytes plus 2 spare.
  const size_t spare = s.size() % 4 == 2 ? 4 : s.size() % 4 == 3 ? 2 : 0;
  if (spare && !s.empty()) {
    const auto at = alphabet.find(s.back());
    if (at == std::string::npos) return std::nullopt;
    // Clears the spare low bits of the last character's value, e.g. 'B' (1) with 4 spare becomes
    // 'A' (0), so libsodium accepts it.
    s.back() = alphabet[at & ~((1u << spare) - 1u)];
  }
  return unb64url(s);
}

Bytes sha256(const Bytes& in) {
  Bytes out(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(out.data(), in.data(), in.size());
  return out;
}

Bytes hkdf(const Bytes& ikm, const Bytes& salt, const std::string& label, size_t length) {
  // An empty salt is the RFC's default: HMAC pads either to the same block.
  const Bytes usedSalt = salt.empty() ? Bytes(32, 0) : salt;
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // HKDF over SHA-256 with the label as its info; the output length is whatever out holds.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(ikm.data()), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(usedSalt.data()), usedSalt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(label.data()), label.size()),
      OSSL_PARAM_construct_end(),
  };
  Bytes out(length);
  const int ok = EVP_KDF_derive(ctx, out.data(), out.size(), params);
  // The context and the KDF are freed before the result is checked, so a failed derivation throws
  // without leaking them.
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  if (ok != 1) throw std::runtime_error("HKDF failed");
  return out;
}

std::optional<Bytes> gcmOpen(const Bytes& key, const Bytes& nonce, const Bytes& sealed, const Bytes& ad) {
  // AES-256-GCM takes a 32-byte key and a 12-byte nonce here; sealed is ciphertext followed by a
  // 16-byte tag, so fewer than 16 bytes cannot hold the tag.
  if (key.size() != 32 || nonce.size() != 12 || sealed.size() < 16) return std::nullopt;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Room for the ciphertext and 16 more bytes; the real length is set at the end from what
  // decryption reports.
  Bytes out(sealed.size() - 16 + 16);
  int len = 0, total = 0;
  // The cipher is chosen first, then the nonce length, and only then the key and nonce, because
  // the nonce length must be set before the nonce.
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data()) == 1;
  // Associated data goes in with a null output buffer; empty data is skipped.
  if (ok && !ad.empty()) ok = EVP_DecryptUpdate(ctx, nullptr, &len, ad.data(), static_cast<int>(ad.size())) == 1;
  // A tag-only input has no ciphertext to run and opens to an empty plaintext.
  if (ok && sealed.size() > 16) {
    ok = EVP_DecryptUpdate(ctx, out.data(), &len, sealed.data(), static_cast<int>(sealed.size() - 16)) == 1;
    total = len;
  }
  Bytes tag = slice(sealed, sealed.size() - 16);
  if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1;
  // The final step checks the tag set just before it; a changed byte or different associated data
  // makes it fail, and the result is empty.
  if (ok) ok = EVP_DecryptFinal_ex(ctx, out.data() + total, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(static_cast<size_t>(total + len));
  return out;
}

// nonce ‖ ciphertext-with-tag, the layout of records, wrapped keys, files, packs.
std::optional<Bytes> openNonceFirst(const Bytes& key, const Bytes& sealed, const std::string& ad) {
  // A 12-byte nonce plus a 16-byte tag is the least a sealed value can hold; the associated data
  // is the bytes of the text.
  if (sealed.size() < 28) return std::nullopt;
  return gcmOpen(key, slice(sealed, 0, 12), slice(sealed, 12), text(ad));
}

Bytes x25519Public(const Bytes& secret) {
  Bytes out(32);
  crypto_scalarmult_base(out.data(), secret.data());
  return out;
}

Bytes x25519(const Bytes& secret, const Bytes& pub) {
  Bytes out(32);
  // Throws when libsodium reports that it cannot compute the shared secret.
  if (crypto_scalarmult(out.data(), secret.data(), pub.data()) != 0) throw std::runtime_error("X25519 failed");
  return out;
}

std::optional<Bytes> unpad(const Bytes& q) {
  // A padded value is whole 256-byte blocks that start with a big-endian length; a length longer
  // than what follows it is refused.
  if (q.size() < 4 || q.size() % 256 != 0) return std::nullopt;
  const uint32_t n = (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3];
  if (n > q.size() - 4) return std::nullopt;
  return slice(q, 4, 4 + n);
}

Bytes pad(const Bytes& p) {
  // Rounds the length plus the 4-byte prefix up to a multiple of 256: 252 bytes fill one block,
  // 253 need two, and an empty input gives 256 bytes with a zero prefix.
  Bytes out((p.size() + 4 + 255) / 256 * 256, 0);
  const auto n = static_cast<uint32_t>(p.size());
  out[0] = n >> 24, out[1] = n >> 16, out[2] = n >> 8, out[3] = n;
  std::copy(p.begin(), p.end(), out.begin() + 4);
  return out;
}

std::optional<Bytes> openBox(const Bytes& secret, const Bytes& pub, const Bytes& box) {
  // A box is the 32-byte ephemeral public key, a 12-byte nonce, then ciphertext with its 16-byte
  // tag, so it holds at least 60 bytes.
  if (box.size() < 60) return std::nullopt;
  const Bytes eph = slice(box, 0, 32);
  // The salt joins both public keys, so opening with the wrong recipient key changes the AES key
  // and fails.
  const Bytes key = hkdf(x25519(secret, eph), cat(eph, pub), "lirra/seal/v1", 32);
  return gcmOpen(key, slice(box, 32, 44), slice(box, 44), {});
}

const std::string kRecoveryAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::string fiveBitChars(const Bytes& bytes, size_t bits) {
  std::string out;
  for (size_t at = 0; at < bits; at += 5) {
    unsigned v = 0;
    // Reads bits most significant first and fills a group that runs past bits with zeros: 128 bits
    // make 26 characters, the last padded with 3 zero bits, and 10 bits make 2.
    for (size_t b = at; b < at + 5; ++b) v = (v << 1) | (b < bits ? (bytes[b / 8] >> (7 - b % 8)) & 1u : 0u);
    out += kRecoveryAlphabet[v];
  }
  return out;
}

std::string formatRecovery(const Bytes& secret) {
  // 26 characters of secret and 2 check characters from the first 10 bits of its SHA-256, with a
  // dash before every fourth character, giving seven groups of four.
  const std::string chars = fiveBitChars(secret, 128) + fiveBitChars(sha256(secret), 10);
  std::string out;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i && i % 4 == 0) out += '-';
    out += chars[i];
  }
  return out;
}

std::optional<Bytes> readRecovery(const std::string& typed) {
  std::string chars;
  for (char c : typed) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Case is ignored and dashes, spaces and any other non-alphanumeric characters are dropped.
    if (!std::isalnum(static_cast<unsigned char>(c))) continue;
    chars += c == 'I' || c == 'L' ? '1' : c == 'O' ? '0' : c;
  }
  // Exactly 26 secret characters and 2 check characters.
  if (chars.size() != 28) return std::nullopt;
  Bytes secret(16, 0);
  size_t bit = 0;
  for (size_t i = 0; i < 26; ++i) {
    const auto v = kRecoveryAlphabet.find(chars[i]);
    if (v == std::string::npos) return std::nullopt;
    // 26 characters carry 130 bits; only the first 128 are kept, so the last character's low two
    // bits are never checked.
    for (int k = 4; k >= 0; --k, ++bit)
      if (bit < 128 && ((v >> k) & 1u)) secret[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
  }
  // The check characters must match the ones recomputed from the decoded secret, so a mistyped
  // character is refused unless the check still happens to match.
  if (fiveBitChars(sha256(secret), 10) != chars.substr(26)) return std::nullopt;
  return secret;
}

// 62 digits in ascending character order, so comparing keys as strings compares them digit by
// digit.
const std::string kOrderAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Order keys, written again from the rules: the midpoint digit by digit.
std::optional<std::string> keyBetween(const json& a, const json& b) {
  // A null lower bound reads as the empty key, and a null upper bound means there is no upper
  // limit.
  const std::string lo = a.is_null() ? "" : a.get<std::string>();
  bool bounded = !b.is_null();
  const std::string hi = bounded ? b.get<std::string>() : "";
  if (bounded && lo >= hi) return std::nullopt;
  auto digit = [](const std::string& k, size_t i) -> int {
    // A position past a key's end counts as digit 0, and a character outside the alphabet counts
    // as -1, which refuses the input.
    if (i >= k.size()) return 0;
    const auto d = kOrderAlphabet.find(k[i]);
    return d == std::string::npos ? -1 : static_cast<int>(d);
  };
  std::string prefix;
  for (size_t i = 0;; ++i) {
    const int l = digit(lo, i);
    // Without an upper bound, 62 stands for one past the highest digit.
    const int h = bounded ? digit(hi, i) : 62;
    if (l < 0 || h < 0) return std::nullopt;
    if (l == h) {
      // When both keys run out with equal digits there is nothing between them, e.g. "" and "0":
      // after the shared "0", both only give 0 again.
      if (bounded && i >= lo.size() && i >= hi.size()) return std::nullopt;
      prefix += kOrderAlphabet[static_cast<size_t>(l)];
      continue;
    }
    const int mid = (l + h) / 2;
    // When there is room between the digits, the midpoint ends the key: "" with no upper bound
    // gives digit 31, 'V'.
    if (mid > l) return prefix + kOrderAlphabet[static_cast<size_t>(mid)];
    prefix += kOrderAlphabet[static_cast<size_t>(l)];
    // With adjacent digits, the lower one is kept and the search goes on with no upper limit, e.g.
    // "1" and "2" give "1", then the midpoint of 0 and 62, so "1V".
    bounded = false;
  }
}

class CryptoVectors : public ::testing::Test {
 protected:
  // sodium_init returns 1 when already initialised and -1 on failure, so only a negative value is
  // a failure.
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(CryptoVectors, DocumentIsVersionOneWithEverySection) {
  EXPECT_EQ(doc().at("version"), 1);
  for (const char* section : {"hkdf", "x25519", "ed25519", "aesGcm", "record", "padding", "sealTo", "file", "recovery", "hlc", "order", "b64"})
    EXPECT_TRUE(doc().contains(section)) << section;
}

TEST_F(CryptoVectors, HkdfRederives) {
  for (const auto& v : doc().at("hkdf")) {
    SCOPED_TRACE(v.dump());
    // The length field sets how many bytes HKDF returns.
    EXPECT_EQ(tohex(hkdf(unhex(v.at("ikm")), unhex(v.at("salt")), v.at("label"), v.at("length"))), v.at("okm"));
  }
}

TEST_F(CryptoVectors, X25519PairsAndSharedSecrets) {
  for (const auto& v : doc().at("x25519")) {
    SCOPED_TRACE(v.dump());
    EXPECT_EQ(tohex(x25519Public(unhex(v.at("secret")))), v.at("public"));
    EXPECT_EQ(tohex(x25519Public(unhex(v.at("peerSecret")))), v.at("peerPublic"));
    // Both sides must reach the same shared secret.
    EXPECT_EQ(tohex(x25519(unhex(v.at("secret")), unhex(v.at("peerPublic")))), v.at("shared"));
    EXPECT_EQ(tohex(x25519(unhex(v.at("peerSecret")), unhex(v.at("public")))), v.at("shared"));
  }
}

TEST_F(CryptoVectors, Ed25519SignaturesVerifyAndAreReproduced) {
  for (const auto& v : doc().at("ed25519")) {
    SCOPED_TRACE(v.dump());
    Bytes pk(crypto_sign_PUBLICKEYBYTES), sk(crypto_sign_SECRETKEYBYTES);
    // Keys come from the vector's seed, and Ed25519 signing is deterministic, so the signature
    // must reproduce byte for byte.
    crypto_sign_seed_keypair(pk.data(), sk.data(), unhex(v.at("seed")).data());
    EXPECT_EQ(tohex(pk), v.at("public"));
    const Bytes message = text(v.at("text"));
    EXPECT_EQ(tohex(message), v.at("message"));
    Bytes sig(crypto_sign_BYTES);
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
    EXPECT_EQ(tohex(sig), v.at("signature"));
    EXPECT_EQ(b64url(sig), v.at("sig"));
    EXPECT_EQ(crypto_sign_verify_detached(sig.data(), message.data(), message.size(), pk.data()), 0);
    Bytes other = message;
    other.push_back('x');
    // Appending one byte must make the signature fail to verify.
    EXPECT_NE(crypto_sign_verify_detached(sig.data(), other.data(), other.size(), pk.data()), 0);
  }
}

TEST_F(CryptoVectors, AesGcmOpens) {
  for (const auto& v : doc().at("aesGcm")) {
    SCOPED_TRACE(v.dump());
    const Bytes sealed = unhex(v.at("sealed"));
    // GCM adds exactly a 16-byte tag to the plaintext.
    EXPECT_EQ(sealed.size(), unhex(v.at("plaintext")).size() + 16);
    const auto opened = gcmOpen(unhex(v.at("key")), unhex(v.at("nonce")), sealed, unhex(v.at("ad")));
    ASSERT_TRUE(opened);
    EXPECT_EQ(tohex(*opened), v.at("plaintext"));
    Bytes damaged = sealed;
    // Flipping one bit of the tag must make opening fail.
    damaged.back() ^= 1;
    EXPECT_FALSE(gcmOpen(unhex(v.at("key")), unhex(v.at("nonce")), damaged, unhex(v.at("ad"))));
  }
}

TEST_F(CryptoVectors, RecordsOpenOnlyUnderTheirIdAndLane) {
  for (const auto& v : doc().at("record")) {
    SCOPED_TRACE(v.dump());
    const Bytes vaultKey = unhex(v.at("vaultKey"));
    // The record key is HKDF of the vault key with an empty salt and the record label.
    const Bytes key = hkdf(vaultKey, {}, "lirra/record/v1", 32);
    EXPECT_EQ(tohex(key), v.at("recordKey"));
    const Bytes sealed = unhex(v.at("sealed"));
    EXPECT_EQ(unb64url(v.at("base64url")), sealed);
    const std::string id = v.at("id"), lane = v.at("lane");
    EXPECT_EQ(v.at("ad"), "lirra/v1|" + id + "|" + lane);
    EXPECT_EQ(tohex(slice(sealed, 0, 12)), v.at("nonce"));
    const auto padded = openNonceFirst(key, sealed, "lirra/v1|" + id + "|" + lane);
    ASSERT_TRUE(padded);
    const auto body = unpad(*padded);
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(body->begin(), body->end()), v.at("body").get<std::string>());
    // The same bytes under another lane or another id must not open, because the associated data
    // differs.
    EXPECT_FALSE(openNonceFirst(key, sealed, "lirra/v1|" + id + "|other"));
    EXPECT_FALSE(openNonceFirst(key, sealed, "lirra/v1|" + id + "x|" + lane));
  }
}

TEST_F(CryptoVectors, PaddingMatches) {
  for (const auto& v : doc().at("padding")) {
    SCOPED_TRACE(v.at("length").dump());
    const Bytes plain = unhex(v.at("plaintext"));
    EXPECT_EQ(plain.size(), v.at("length").get<size_t>());
    EXPECT_EQ(tohex(pad(plain)), v.at("padded"));
    EXPECT_EQ(unpad(unhex(v.at("padded"))), plain);
  }
}

TEST_F(CryptoVectors, SealedBoxesAndKeyEntriesOpen) {
  for (const auto& v : doc().at("sealTo")) {
    SCOPED_TRACE(v.dump());
    const Bytes secret = unhex(v.at("recipientSecret")), pub = unhex(v.at("recipientPublic"));
    EXPECT_EQ(tohex(x25519Public(secret)), v.at("recipientPublic"));
    const Bytes eph = x25519Public(unhex(v.at("ephemeralSecret")));
    EXPECT_EQ(tohex(eph), v.at("ephemeralPublic"));
    EXPECT_EQ(tohex(x25519(unhex(v.at("ephemeralSecret")), pub)), v.at("shared"));
    EXPECT_EQ(tohex(cat(eph, pub)), v.at("salt"));
    EXPECT_EQ(tohex(hkdf(unhex(v.at("shared")), cat(eph, pub), "lirra/seal/v1", 32)), v.at("key"));
    const Bytes box = unhex(v.at("box"));
    // 92 bytes is the 60 bytes of box overhead plus a 32-byte plaintext.
    EXPECT_EQ(box.size(), 92u);
    EXPECT_EQ(tohex(slice(box, 0, 32)), v.at("ephemeralPublic"));
    EXPECT_EQ(openBox(secret, pub, box), unhex(v.at("plaintext")));
    const json& entry = v.at("entry");
    const auto sealed = unb64url(entry.at("sealed"));
    ASSERT_TRUE(sealed);
    // The base64url form in the entry holds the same kind of box and opens to the same plaintext.
    EXPECT_EQ(openBox(secret, pub, *sealed), unhex(v.at("plaintext")));
    EXPECT_TRUE(entry.at("version").is_number_integer());
    EXPECT_TRUE(entry.at("holder").is_string());
    // A box opened with another recipient's public key in the salt fails.
    EXPECT_FALSE(openBox(secret, eph, box));
  }
}

TEST_F(CryptoVectors, FileKeysFilesAndPacksOpen) {
  for (const auto& v : doc().at("file")) {
    SCOPED_TRACE(v.dump().substr(0, 200));
    const std::string kind = v.at("kind");
    const Bytes sealed = unhex(v.at("sealed"));
    Bytes key;
    std::string ad;
    if (kind == "wrapped") {
      key = hkdf(unhex(v.at("vaultKey")), {}, "lirra/file-key/v1", 32);
      EXPECT_EQ(tohex(key), v.at("wrappingKey"));
      ad = "lirra/file-key/v1|" + v.at("fileId").get<std::string>();
      // A wrapped file key is a 12-byte nonce, a 32-byte key and a 16-byte tag; 60 bytes make 80
      // base64url characters.
      EXPECT_EQ(sealed.size(), 60u);
      EXPECT_EQ(v.at("wrapped").get<std::string>().size(), 80u);
      EXPECT_EQ(unb64url(v.at("wrapped")), sealed);
    } else if (kind == "sealed") {
      key = unhex(v.at("key"));
      ad = "lirra/file/v1|" + v.at("fileId").get<std::string>();
    } else if (kind == "packBody") {
      key = unhex(v.at("key"));
      ad = "lirra/pack/v1|" + v.at("packId").get<std::string>();
    } else {
      // Any other kind must be packFile, whose associated data names both the pack and the file.
      ASSERT_EQ(kind, "packFile");
      key = unhex(v.at("key"));
      ad = "lirra/pack-file/v1|" + v.at("packId").get<std::string>() + "|" + v.at("fileId").get<std::string>();
    }
    EXPECT_EQ(v.at("ad"), ad);
    const auto opened = openNonceFirst(key, sealed, ad);
    ASSERT_TRUE(opened);
    // A wrapped entry opens to the file key; the other kinds open to their plaintext.
    EXPECT_EQ(tohex(*opened), kind == "wrapped" ? v.at("fileKey") : v.at("plaintext"));
    EXPECT_FALSE(openNonceFirst(key, sealed, ad + "x"));
  }
}

TEST_F(CryptoVectors, RecoveryCodesAndKeys) {
  const json& r = doc().at("recovery");
  for (const auto& v : r.at("codes")) {
    SCOPED_TRACE(v.dump());
    const Bytes secret = unhex(v.at("secret"));
    EXPECT_EQ(formatRecovery(secret), v.at("code"));
    EXPECT_EQ(readRecovery(v.at("code")), secret);
    // The proof and the seal secret both come from the recovery secret by HKDF with different
    // labels, and the verifier is the SHA-256 of the proof.
    const Bytes proof = hkdf(secret, {}, "lirra/recover-auth/v1", 32);
    EXPECT_EQ(tohex(proof), v.at("proof"));
    EXPECT_EQ(tohex(sha256(proof)), v.at("verifier"));
    const Bytes sealSecret = hkdf(secret, {}, "lirra/recover-key/v1", 32);
    EXPECT_EQ(tohex(sealSecret), v.at("sealSecret"));
    EXPECT_EQ(tohex(x25519Public(sealSecret)), v.at("sealPublic"));
  }
  for (const auto& v : r.at("readings")) {
    SCOPED_TRACE(v.dump());
    // Each typed reading must give the listed secret.
    EXPECT_EQ(readRecovery(v.at("typed")), unhex(v.at("secret")));
  }
  for (const auto& v : r.at("errors")) {
    SCOPED_TRACE(v.dump());
    EXPECT_FALSE(readRecovery(v.at("typed")));
    // Each refused reading must come with an error text in the vectors.
    EXPECT_FALSE(v.at("error").get<std::string>().empty());
  }
}

TEST_F(CryptoVectors, ClockStampsHaveTheFixedWidthForm) {
  for (const auto& v : doc().at("hlc")) {
    SCOPED_TRACE(v.dump());
    char buf[64];
    std::string counter;
    // The counter is written as four base-36 digits, most significant first, so 37 gives "0011";
    // the wall time is zero-padded to 13 digits.
    for (auto c = v.at("counter").get<uint32_t>(), i = 0u; i < 4; ++i, c /= 36) counter.insert(counter.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[c % 36]);
    std::snprintf(buf, sizeof buf, "%013llu-", static_cast<unsigned long long>(v.at("wall").get<uint64_t>()));
    EXPECT_EQ(v.at("ts"), std::string(buf) + counter + "-" + v.at("device").get<std::string>());
  }
}

TEST_F(CryptoVectors, OrderKeysFollowTheMidpointRule) {
  const json& o = doc().at("order");
  for (const auto& v : o.at("between")) {
    SCOPED_TRACE(v.dump());
    EXPECT_EQ(keyBetween(v.at("a"), v.at("b")), v.at("key").get<std::string>());
  }
  for (const auto& v : o.at("many")) {
    SCOPED_TRACE(v.dump());
    const auto& keys = v.at("keys");
    ASSERT_EQ(keys.size(), v.at("n").get<size_t>());
    for (size_t i = 0; i < keys.size(); ++i) {
      // Each key must lie above the one before it (the lower bound for the first) and below the
      // upper bound.
      const json lower = i == 0 ? v.at("a") : keys[i - 1];
      const json upper = v.at("b");
      if (!lower.is_null()) {
        EXPECT_LT(lower.get<std::string>(), keys[i].get<std::string>());
      }
      if (!upper.is_null()) {
        EXPECT_LT(keys[i].get<std::string>(), upper.get<std::string>());
      }
      // No key may end in '0', a digit that reads the same as a position past the end.
      EXPECT_EQ(keys[i].get<std::string>().back() == '0', false);
    }
  }
  for (const auto& v : o.at("errors")) {
    SCOPED_TRACE(v.dump());
    EXPECT_FALSE(keyBetween(v.at("a"), v.at("b")));
  }
}

TEST_F(CryptoVectors, Base64urlBothWays) {
  const json& b = doc().at("b64");
  for (const auto& v : b.at("encode")) {
    SCOPED_TRACE(v.dump());
    EXPECT_EQ(b64url(unhex(v.at("bytes"))), v.at("text"));
    EXPECT_EQ(unb64url(v.at("text")), unhex(v.at("bytes")));
  }
  for (const auto& v : b.at("read")) {
    SCOPED_TRACE(v.dump());
    // Each listed text, whatever form the vectors give it in, must read to its bytes.
    EXPECT_EQ(readB64urlLeniently(v.at("text")), unhex(v.at("bytes")));
  }
  for (const auto& v : b.at("errors")) {
    SCOPED_TRACE(v.dump());
    EXPECT_FALSE(readB64urlLeniently(v.at("text")));
  }
}

}  // namespace
