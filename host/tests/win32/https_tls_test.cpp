// WinHTTP against real TLS servers on this machine (started around this
// program by support/tls_servers.py, which `make test-windows` runs): a
// server whose authority is in the Windows root store is answered, one that
// nobody vouches for is refused, and a redirect never leads down to HTTP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/support/helper_process.h"
// After <windows.h>, which it needs.
#include <wincrypt.h>

namespace lirra::platform::win32 {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class WinHttpTls : public ::testing::Test {
 protected:
  // The test authority joins the current user's trusted roots for this
  // program's run (a throwaway Wine prefix), added by the helper before this
  // process first connects (see trust_root there), and leaves them afterwards.
  static void SetUpTestSuite() {
    const std::string ca = variable("LIRRA_TLS_CA");
    if (ca.empty()) return;
    testing::HelperProcess helper({L"trust-root", to_wide(ca)});
    trusted_ = helper.line() == "trusted";
  }
  static void TearDownTestSuite() {
    std::ifstream in(variable("LIRRA_TLS_CA"), std::ios::binary);
    const Bytes der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!roots || der.empty()) return;
    PCCERT_CONTEXT added = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    PCCERT_CONTEXT stored = added ? CertFindCertificateInStore(roots, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, added, nullptr) : nullptr;
    if (stored) CertDeleteCertificateFromStore(stored);  // also frees it
    if (added) CertFreeCertificateContext(added);
    CertCloseStore(roots, 0);
  }
  void SetUp() override {
    if (variable("LIRRA_TLS_TRUSTED_PORT").empty())
      GTEST_SKIP() << "needs the servers of support/tls_servers.py (make test-windows starts them)";
    ASSERT_TRUE(trusted_) << "the test authority could not join the root store";
  }
  static std::string address(const char* port_variable, const std::string& path) {
    return "https://localhost:" + variable(port_variable) + path;
  }
  static inline bool trusted_ = false;
  WinHttpClient client_;
};

TEST_F(WinHttpTls, ATrustedServerIsAnsweredWithStatusAndBody) {
  const auto answer = client_.get(address("LIRRA_TLS_TRUSTED_PORT", "/manifest"), "application/json", 1000);
  ASSERT_TRUE(std::holds_alternative<HttpsReply>(answer)) << std::get<std::string>(answer);
  EXPECT_EQ(std::get<HttpsReply>(answer).status, 200);
  EXPECT_EQ(text_of(std::get<HttpsReply>(answer).body), R"({"version":"0.1.2"})");
}

TEST_F(WinHttpTls, TheAcceptHeaderReachesTheServer) {
  const auto answer = client_.get(address("LIRRA_TLS_TRUSTED_PORT", "/accept"), "application/octet-stream", 1000);
  ASSERT_TRUE(std::holds_alternative<HttpsReply>(answer)) << std::get<std::string>(answer);
  EXPECT_EQ(text_of(std::get<HttpsReply>(answer).body), "application/octet-stream");
}

TEST_F(WinHttpTls, AnAnswerLongerThanTheLimitIsAFailure) {
  const auto answer = client_.get(address("LIRRA_TLS_TRUSTED_PORT", "/manifest"), "application/json", 5);
  ASSERT_TRUE(std::holds_alternative<std::string>(answer));
  EXPECT_EQ(std::get<std::string>(answer), "the answer is too long");
}

TEST_F(WinHttpTls, ARedirectToAnotherHttpsAddressIsFollowed) {
  const auto answer = client_.get(address("LIRRA_TLS_TRUSTED_PORT", "/to-https"), "application/json", 1000);
  ASSERT_TRUE(std::holds_alternative<HttpsReply>(answer)) << std::get<std::string>(answer);
  EXPECT_EQ(std::get<HttpsReply>(answer).status, 200);
  EXPECT_EQ(text_of(std::get<HttpsReply>(answer).body), R"({"version":"0.1.2"})");
}

TEST_F(WinHttpTls, ARedirectDownToPlainHttpIsNotFollowed) {
  const auto answer = client_.get(address("LIRRA_TLS_TRUSTED_PORT", "/to-http"), "application/json", 1000);
  // Either a failure or the redirect itself, which the updater takes as a
  // failure (no 2xx); never what the plain server says.
  if (const auto* reply = std::get_if<HttpsReply>(&answer)) {
    EXPECT_EQ(reply->status, 302);
    EXPECT_NE(text_of(reply->body), "followed down to plain HTTP");
  }
}

TEST_F(WinHttpTls, AServerNobodyVouchesForIsRefused) {
  const auto answer = client_.get(address("LIRRA_TLS_STRANGER_PORT", "/manifest"), "application/json", 1000);
  ASSERT_TRUE(std::holds_alternative<std::string>(answer)) << "answered status " << std::get<HttpsReply>(answer).status;
  EXPECT_FALSE(std::get<std::string>(answer).empty());
}

}  // namespace
}  // namespace lirra::platform::win32
