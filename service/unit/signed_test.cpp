/*
 * Tests the signed-line check with real Ed25519 keys: each case signs a line with one key, label
 * and time and checks it against another combination, so a mismatch must come back as a bad
 * signature and a time outside the skew as stale. It also checks the shape of random tokens.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include "auth/crypto.hpp"
#include "auth/signed.hpp"

using namespace lirra::sync;

namespace {

struct Pair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Each Pair makes its own random key pair, so mine and other in a case hold different keys.
  Pair() { crypto_sign_keypair(pk, sk); }
  std::string publicB64() const { return base64urlEncode({reinterpret_cast<const char*>(pk), sizeof pk}); }
  std::string sign(const std::string& line) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(line.data()), line.size(), sk);
    return base64urlEncode({reinterpret_cast<const char*>(sig), sizeof sig});
  }
};

constexpr int64_t kNow = 1700000000000;
// Allowed clock difference in milliseconds: 300000 is five minutes.
constexpr int64_t kSkew = 300000;

}  // namespace

TEST(SignedLine, IsLabelAccountDeviceTimeJoinedByBars) {
  EXPECT_EQ(signedLine(kSessionLabel, "acc", "dev", 1700000000123), "lirra/session/v1|acc|dev|1700000000123");
}

struct SignedCase {
  const char* name;
  int64_t signedTime, sentTime;
  bool otherKey;
  const char* label;
  SignedCheck expected;
};

class SignedChecks : public ::testing::TestWithParam<SignedCase> {};

TEST_P(SignedChecks, Decide) {
  ASSERT_TRUE(cryptoInit());
  const auto& c = GetParam();
  Pair mine, other;
  // The signature covers the case's label and signedTime, while the check always uses the session
  // label and sentTime.
  auto sig = (c.otherKey ? other : mine).sign(signedLine(c.label, "acc", "dev", c.signedTime));
  EXPECT_EQ(checkSigned(kSessionLabel, "acc", "dev", c.sentTime, sig, mine.publicB64(), kNow, kSkew), c.expected)
      << c.name;
}

// A time exactly kSkew behind still passes, while one kSkew plus one millisecond ahead is stale.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedChecks,
    ::testing::Values(SignedCase{"good", kNow, kNow, false, kSessionLabel, SignedCheck::ok},
                      SignedCase{"exactly 5 min behind", kNow - kSkew, kNow - kSkew, false, kSessionLabel, SignedCheck::ok},
                      SignedCase{"5 min and 1 ms ahead", kNow + kSkew + 1, kNow + kSkew + 1, false, kSessionLabel,
                                 SignedCheck::staleTime},
                      SignedCase{"6 min behind", kNow - 360000, kNow - 360000, false, kSessionLabel, SignedCheck::staleTime},
                      SignedCase{"another key", kNow, kNow, true, kSessionLabel, SignedCheck::badSignature},
                      SignedCase{"another label", kNow, kNow, false, kCreateLabel, SignedCheck::badSignature},
                      SignedCase{"time differs from the signed one", kNow, kNow + 1, false, kSessionLabel,
                                 SignedCheck::badSignature}));

TEST(SignedChecks, MalformedInputIsABadSignatureNotACrash) {
  ASSERT_TRUE(cryptoInit());
  Pair mine;
  // Text that is not base64url, a public key that is too short, and empty strings must each yield
  // badSignature rather than an error.
  EXPECT_EQ(checkSigned(kSessionLabel, "a", "d", kNow, "***", mine.publicB64(), kNow, kSkew), SignedCheck::badSignature);
  EXPECT_EQ(checkSigned(kSessionLabel, "a", "d", kNow, mine.sign("x"), "short", kNow, kSkew), SignedCheck::badSignature);
  EXPECT_EQ(checkSigned(kSessionLabel, "a", "d", kNow, "", "", kNow, kSkew), SignedCheck::badSignature);
}

TEST(Tokens, AreBase64urlOfTheAskedLength) {
  ASSERT_TRUE(cryptoInit());
  auto t = randomToken(32);
  // 32 random bytes take 43 unpadded base64url characters: 256 bits at 6 bits per character,
  // rounded up.
  EXPECT_EQ(t.size(), 43u);
  EXPECT_TRUE(isToken(t, 43, 43));
  EXPECT_NE(t, randomToken(32));
  EXPECT_TRUE(isKey(t, 32));
  // One character fewer no longer encodes 32 bytes.
  EXPECT_FALSE(isKey(t.substr(0, 42), 32));
  EXPECT_FALSE(isToken("a+b", 1, 10));
}
