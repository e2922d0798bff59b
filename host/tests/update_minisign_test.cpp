/*
 * Checks minisign public-key parsing and signature verification against fixture files.
 * parse_minisign_key accepts a key in several textual forms and returns either a MinisignKey or an
 * error string; minisign_verify returns std::nullopt on success and an error message otherwise.
 * Each failure test perturbs the file, the signature or the key to show that any such change makes
 * verification fail.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base64.h"
#include "core/update/minisign.h"
#include "file_text.h"

// The fixtures come from Debian's minisign tool (fixtures/minisign/make.sh):
// release.bin signed by the release key in both algorithms and by another key.
namespace lirra::update {
namespace {

// LIRRA_TEST_FIXTURES is a path macro supplied by the build.
const std::filesystem::path kDir = std::filesystem::path(LIRRA_TEST_FIXTURES) / "minisign";

std::string fixture(const char* name) { return test_files::read_file_text(kDir / name); }

// Copies the characters byte for byte with no decoding, so verification sees exactly the signed
// bytes.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The public key as the build setting holds it: the key file in base64.
std::string setting_of(const std::string& file) { return base64_encode(bytes_of(file)); }

// std::get throws if the fixture no longer parses, so a broken key fixture fails every test that
// needs the key.
MinisignKey release_key() { return std::get<MinisignKey>(parse_minisign_key(setting_of(fixture("release.pub")))); }

Bytes release_file() { return bytes_of(fixture("release.bin")); }

TEST(MinisignKeyText, theSettingIs152Base64Characters) {
  EXPECT_EQ(setting_of(fixture("release.pub")).size(), 152u);
}

TEST(MinisignKeyText, readsTheSettingTheFileAndTheKeyLineAlike) {
  const std::string file = fixture("release.pub");
  // Takes the key line alone: the 56 characters after the first newline, leaving out the comment
  // line above and the newline after.
  const std::string line = file.substr(file.find('\n') + 1, 56);
  for (const std::string& text : {setting_of(file), file, line}) {
    auto key = parse_minisign_key(text);
    ASSERT_TRUE(std::holds_alternative<MinisignKey>(key)) << text;
    EXPECT_EQ(std::get<MinisignKey>(key).key, release_key().key);
    EXPECT_EQ(std::get<MinisignKey>(key).id, release_key().id);
  }
}

TEST(MinisignKeyText, refusesWhatIsNoKey) {
  // Refused: empty text, a truncated prefix, a signature file instead of a key, and a
  // base64-wrapped file whose key line is not base64.
  for (const std::string text : {std::string(""), std::string("RWQ"), fixture("prehashed.minisig"),
                                 setting_of("untrusted comment: x\nnot base64!\n")})
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_minisign_key(text))) << text;
}

struct SignatureCase {
  const char* name;
  const char* signature_file;
  bool base64_wrapped;
};

class GoodSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(GoodSignature, verifies) {
  std::string signature = fixture(GetParam().signature_file);
  // Wrapped cases base64-encode the whole signature file, the same way key settings are held, and
  // verification must still accept it.
  if (GetParam().base64_wrapped) signature = setting_of(signature);
  EXPECT_EQ(minisign_verify(release_key(), signature, release_file()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, GoodSignature,
                         ::testing::Values(SignatureCase{"prehashed", "prehashed.minisig", false},
                                           SignatureCase{"legacy", "legacy.minisig", false},
                                           SignatureCase{"prehashedInBase64", "prehashed.minisig", true},
                                           SignatureCase{"legacyInBase64", "legacy.minisig", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MinisignVerify, aTamperedByteAnywhereInTheFileFails) {
  for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
    const Bytes original = release_file();
    // Flips the lowest bit of the first, middle and last byte, each on a fresh copy, so every
    // position is tested alone.
    for (std::size_t at : {std::size_t{0}, original.size() / 2, original.size() - 1}) {
      Bytes tampered = original;
      tampered[at] ^= 0x01;
      EXPECT_NE(minisign_verify(release_key(), fixture(name), tampered), std::nullopt) << name << " at " << at;
    }
    // Appending a byte checks that the file's length is covered as well as its content.
    Bytes longer = original;
    longer.push_back('x');
    EXPECT_NE(minisign_verify(release_key(), fixture(name), longer), std::nullopt) << name;
  }
}

TEST(MinisignVerify, aSignatureByAnotherKeyFails) {
  EXPECT_NE(minisign_verify(release_key(), fixture("other-key.minisig"), release_file()), std::nullopt);
  // Even when the other key's id is written over the signature's, its bytes fail.
  const auto other = std::get<MinisignKey>(parse_minisign_key(fixture("other.pub")));
  // Keeps the other key's bytes but gives it the release key's id, so the failure must come from
  // the signature check rather than an id mismatch.
  MinisignKey same_id_other_key = other;
  same_id_other_key.id = release_key().id;
  EXPECT_NE(minisign_verify(same_id_other_key, fixture("prehashed.minisig"), release_file()), std::nullopt);
  // The other key does verify its own signature, so the failures above are not caused by a broken
  // fixture.
  EXPECT_EQ(minisign_verify(other, fixture("other-key.minisig"), release_file()), std::nullopt);
}

TEST(MinisignVerify, aChangedTrustedCommentFails) {
  std::string signature = fixture("prehashed.minisig");
  const auto at = signature.find("lirra 0.1.2");
  ASSERT_NE(at, std::string::npos);
  // The replacement has the same length, so only the comment's content changes, and the exact
  // message shows which check refused it.
  signature.replace(at, 11, "lirra 9.9.9");
  EXPECT_EQ(minisign_verify(release_key(), signature, release_file()), "the trusted comment's signature does not match");
}

TEST(MinisignVerify, anUnknownAlgorithmOrBrokenFileFails) {
  const std::string good = fixture("prehashed.minisig");
  std::string unknown = good;
  unknown.replace(unknown.find("\nRU") + 1, 2, "RV");  // "ED" becomes another tag
  // Cuts the file just before the trusted comment line, leaving the signature line without a
  // trusted comment or its signature.
  const std::string truncated = good.substr(0, good.rfind("trusted comment:"));
  for (const std::string& signature : {unknown, truncated, std::string(""), std::string("garbage")})
    EXPECT_NE(minisign_verify(release_key(), signature, release_file()), std::nullopt) << signature;
}

}  // namespace
}  // namespace lirra::update
