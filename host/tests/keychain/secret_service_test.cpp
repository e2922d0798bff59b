// The identity store against the real Secret Service: a gnome-keyring-daemon
// on a private D-Bus session that run_in_session.sh starts for this test
// alone, and the same session without any keyring.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <cstdlib>
#include <iostream>

#include "core/identity_store.h"
#include "identity_cases.h"
#include "platform/x11/secret_service_store.h"

namespace lirra {
namespace {

using platform::x11::SecretServiceStore;
namespace cases = identity_cases;

// Each test uses its own service name so that a failed test leaves nothing
// that the next one would read.
SecretServiceStore store_for_test() {
  // The current test's name is appended to the service name, so each test reads and writes only
  // its own entries.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return SecretServiceStore("sg.tessel.lirra.desktop.test." + name);
}

// Setting LIRRA_TEST_NO_KEYRING in the environment marks a run with no keyring; only its presence
// matters, not its value.
bool keyring_expected() { return std::getenv("LIRRA_TEST_NO_KEYRING") == nullptr; }

class SecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every fixture test is skipped in such a run; SecretServiceMissing below covers that case
    // instead.
    if (!keyring_expected()) GTEST_SKIP() << "this run has no keyring";
  }
};

TEST_F(SecretService, SavesInPiecesOf1200AndLoadsBack) {
  auto store = store_for_test();
  cases::saves_in_pieces_and_loads_back(store);
}

TEST_F(SecretService, LoadsNullWhenNothingWasEverSaved) {
  auto store = store_for_test();
  cases::nothing_saved_loads_null_and_clears_fine(store);
}

TEST_F(SecretService, FailsTheLoadWhenAPieceIsMissing) {
  auto store = store_for_test();
  cases::missing_piece_fails_the_load(store);
}

TEST_F(SecretService, SavingThreePiecesOverTenRemovesPiecesThreeToNine) {
  auto store = store_for_test();
  cases::three_pieces_over_ten_leave_no_stale_piece(store);
}

TEST_F(SecretService, KeepsEntriesApartByServiceName) {
  // Two stores with different service names: what a saves is not visible through b, and a clears
  // up after itself.
  SecretServiceStore ours("sg.tessel.lirra.desktop.test.apart-a");
  SecretServiceStore theirs("sg.tessel.lirra.desktop.test.apart-b");
  IdentityStore a(ours), b(theirs);
  ASSERT_FALSE(a.save("{\"mine\":1}").is_error());
  EXPECT_TRUE(b.load().json().is_null());
  EXPECT_EQ(a.load().json(), "{\"mine\":1}");
  ASSERT_FALSE(a.clear().is_error());
}

TEST_F(SecretService, TheCheckStoresReadsBackAndLeavesNoEntry) {
  auto store = store_for_test();
  IdentityStore identity(store);
  ASSERT_FALSE(identity.save("{\"kept\":1}").is_error());
  auto checked = identity.check();
  EXPECT_FALSE(checked.is_error()) << checked.error_text();
  // After check, the probe entry is gone, and the identity saved before it still loads intact.
  EXPECT_FALSE(cases::entry_exists(store, kIdentityProbeEntry));
  EXPECT_EQ(identity.load().json(), "{\"kept\":1}");
  ASSERT_FALSE(identity.clear().is_error());
}

// Declared last, so it runs last: an unlock needs a prompt that no test can answer.
TEST_F(SecretService, ALockedKeyringIsReportedNotTakenForEmpty) {
  auto store = store_for_test();
  IdentityStore identity(store);
  ASSERT_FALSE(identity.save("{\"kept\":1}").is_error());
  // closed() is empty while the keyring is open, so the later change comes from the Lock call
  // alone.
  EXPECT_FALSE(store.closed().has_value());
  QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                         QStringLiteral("org.freedesktop.Secret.Service"));
  // ReadAlias gives the object path of the "default" collection, which the Lock call below then
  // locks over D-Bus directly.
  const QDBusReply<QDBusObjectPath> alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
  ASSERT_TRUE(alias.isValid()) << alias.error().message().toStdString();
  const QDBusMessage locked = service.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{alias.value()}));
  ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();
  // Once the collection is locked, closed() reports an Unavailable failure, load fails instead of
  // returning null, and check fails too.
  auto closed = store.closed();
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->kind, platform::CredentialFailure::Kind::Unavailable);
  auto loaded = identity.load();
  ASSERT_TRUE(loaded.is_error()) << loaded.json().dump();
  EXPECT_TRUE(identity.check().is_error());
}

TEST(SecretServiceMissing, EveryCommandAnswersTheStoresErrorText) {
  // Runs only when LIRRA_TEST_NO_KEYRING is set, the reverse of the fixture above.
  if (keyring_expected()) GTEST_SKIP() << "this run has a keyring";
  SecretServiceStore store("sg.tessel.lirra.desktop.test.none");
  IdentityStore identity(store);
  for (const auto& result : {identity.load(), identity.save("{}"), identity.clear(), identity.check()}) {
    ASSERT_TRUE(result.is_error());
    EXPECT_FALSE(result.error_text().empty());
    // The store's own text is printed, so the run's log shows what the missing service answered.
    std::cout << "the store said: " << result.error_text() << "\n";
  }
}

}  // namespace
}  // namespace lirra

int main(int argc, char** argv) {
  // The application object exists before any test runs, for the Qt D-Bus calls the tests make.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
