// The identity in the Windows Credential Manager as Wine provides it: the
// entries' target names, user names and UTF-16 secrets, and the pieces.
#include <gtest/gtest.h>

#include <cstring>

#include "core/identity_store.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
// After <windows.h>, which it needs.
#include <wincred.h>

namespace lirra::platform::win32 {
namespace {

constexpr const char* kService = "sg.tessel.lirra.desktop";

// One entry as read raw: the stored user name, the secret bytes and the credential type.
struct RawCredential {
  std::wstring user_name;
  std::vector<std::uint8_t> blob;
  DWORD type = 0;
};

// The entry as any Windows program sees it, read past the backend.
std::optional<RawCredential> raw(const std::wstring& target) {
  // Returns nullopt when CredReadW fails, for example when no generic entry has that target. The
  // fields are copied before CredFree releases the system's buffer.
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
  RawCredential out;
  // A null UserName reads as an empty name.
  out.user_name = credential->UserName ? credential->UserName : L"";
  out.blob.assign(credential->CredentialBlob, credential->CredentialBlob + credential->CredentialBlobSize);
  out.type = credential->Type;
  CredFree(credential);
  return out;
}

// Copies the wide string's code units as bytes with no terminating NUL, which is the form the
// backend's secrets are checked against. For example, L"1" gives 2 bytes.
std::vector<std::uint8_t> utf16_bytes(const std::wstring& text) {
  std::vector<std::uint8_t> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

class Identity : public ::testing::Test {
 protected:
  // Every test starts with no identity stored, and a failing clear stops the test before it runs.
  void SetUp() override { ASSERT_FALSE(identity.clear().is_error()); }
  void TearDown() override { identity.clear(); }
  // Looks up the entry under the target name that the store builds for this user name.
  bool exists(const std::string& user) { return raw(store.target_name(user)).has_value(); }
  Win32CredentialStore store{kService};
  IdentityStore identity{store};
};

// The target name is the user name, a dot, then the service, as the names checked in this test
// show.
TEST_F(Identity, EntriesAreGenericCredentialsWithTheExactNamesAndUtf16Secrets) {
  ASSERT_FALSE(identity.save("{\"k\":\"é\"}").is_error());
  const auto count = raw(L"identity.count.sg.tessel.lirra.desktop");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(count->user_name, L"identity.count");
  EXPECT_EQ(count->blob, utf16_bytes(L"1"));  // UTF-16 without an end mark
  const auto piece = raw(L"identity.0.sg.tessel.lirra.desktop");
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->user_name, L"identity.0");
  EXPECT_EQ(piece->blob, utf16_bytes(L"{\"k\":\"\u00e9\"}"));
}

// One save size: the text length, the count expected in identity.count, and the length of each
// piece in characters.
struct SaveCase {
  const char* name;
  std::size_t length;
  const char* count;
  std::vector<std::size_t> pieces;
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class IdentitySizes : public Identity, public ::testing::WithParamInterface<SaveCase> {};

// Pieces hold at most 1200 characters. 1201 characters give a count of 2 with pieces of 1200 and
// 1, and 0 characters give count 0 and no pieces.
TEST_P(IdentitySizes, SaveWritesPiecesAndCountAndLoadsBack) {
  const auto& c = GetParam();
  const std::string text(c.length, 'k');
  ASSERT_FALSE(identity.save(text).is_error());
  const auto count = raw(L"identity.count.sg.tessel.lirra.desktop");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->blob, utf16_bytes(to_wide(c.count)));
  for (std::size_t i = 0; i < c.pieces.size(); ++i) {
    const auto piece = raw(store.target_name(identity_piece_entry(i)));
    ASSERT_TRUE(piece) << i;
    // The text is ASCII, so each piece takes 2 bytes per character in UTF-16.
    EXPECT_EQ(piece->blob.size(), c.pieces[i] * 2) << i;
  }
  // No piece may exist just past the last one counted.
  EXPECT_FALSE(exists("identity." + std::to_string(c.pieces.size())));
  const auto loaded = identity.load();
  ASSERT_FALSE(loaded.is_error()) << loaded.error_text();
  EXPECT_EQ(loaded.json(), text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IdentitySizes,
                         ::testing::Values(SaveCase{"empty", 0, "0", {}}, SaveCase{"exactly1200", 1200, "1", {1200}},
                                           SaveCase{"1201", 1201, "2", {1200, 1}},
                                           SaveCase{"threePieces", 3000, "3", {1200, 1200, 600}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With nothing saved, load succeeds with a null value, and clearing an empty store is no error.
TEST_F(Identity, NothingSavedLoadsAsNull) {
  const auto loaded = identity.load();
  ASSERT_FALSE(loaded.is_error()) << loaded.error_text();
  EXPECT_TRUE(loaded.json().is_null());
  EXPECT_FALSE(identity.clear().is_error());
}

// Deleting the middle of three pieces makes load fail with this text instead of returning part of
// the identity.
TEST_F(Identity, MissingPieceFailsWithNoMatchingEntry) {
  ASSERT_FALSE(identity.save(std::string(3000, 'm')).is_error());
  ASSERT_TRUE(CredDeleteW(L"identity.1.sg.tessel.lirra.desktop", CRED_TYPE_GENERIC, 0));
  const auto loaded = identity.load();
  ASSERT_TRUE(loaded.is_error());
  EXPECT_EQ(loaded.error_text(), "No matching entry found in secure storage");
}

// Ten full pieces are replaced by three, so save must remove pieces 3 to 9, which the new count no
// longer covers.
TEST_F(Identity, ThreePiecesOverTenDeletesTheOldPieces) {
  ASSERT_FALSE(identity.save(std::string(10 * 1200, 'o')).is_error());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(exists(identity_piece_entry(i))) << i;
  ASSERT_FALSE(identity.save(std::string(3 * 1200, 'n')).is_error());
  for (int i = 3; i < 10; ++i) EXPECT_FALSE(exists(identity_piece_entry(i))) << i;
  EXPECT_EQ(identity.load().json(), std::string(3 * 1200, 'n'));
}

// Refuses the write of one entry, passing everything else to the real store.
class RefusingStore final : public CredentialStore {
 public:
  // Wraps a real store. Only the write for the user name in refused_ fails, with kind Other and
  // text "refused".
  RefusingStore(CredentialStore& real, std::string refused) : real_(real), refused_(std::move(refused)) {}
  std::variant<std::string, CredentialFailure> read(const std::string& user) override { return real_.read(user); }
  std::optional<CredentialFailure> write(const std::string& user, const std::string& secret) override {
    if (user == refused_) return CredentialFailure{CredentialFailure::Kind::Other, "refused"};
    return real_.write(user, secret);
  }
  std::optional<CredentialFailure> remove(const std::string& user) override { return real_.remove(user); }

 private:
  CredentialStore& real_;
  std::string refused_;
};

// With identity.2 refused, pieces 0 and 1 are already written but the count is not, so a load
// through the real store finds no identity.
TEST_F(Identity, CountIsWrittenLastSoAnInterruptedSaveLeavesNothingStored) {
  RefusingStore refusing(store, "identity.2");
  IdentityStore interrupted(refusing);
  const auto saved = interrupted.save(std::string(3000, 'i'));
  ASSERT_TRUE(saved.is_error());
  EXPECT_EQ(saved.error_text(), "refused");
  EXPECT_TRUE(exists("identity.0"));
  EXPECT_TRUE(exists("identity.1"));
  EXPECT_FALSE(exists("identity.count"));
  EXPECT_TRUE(identity.load().json().is_null());
  // The next clear sweeps the pieces the count never covered.
  ASSERT_FALSE(identity.clear().is_error());
  EXPECT_FALSE(exists("identity.0"));
  EXPECT_FALSE(exists("identity.1"));
}

// The limit is counted in UTF-16 bytes: 1280 ASCII characters are 2560 bytes and pass, while 1281
// are refused with kind Other.
TEST(Win32CredentialStore, SecretsAreLimitedTo2560Bytes) {
  Win32CredentialStore store(kService);
  EXPECT_FALSE(store.write("limit.test", std::string(1280, 'x')));
  EXPECT_EQ(std::get<std::string>(store.read("limit.test")), std::string(1280, 'x'));
  const auto refused = store.write("limit.test", std::string(1281, 'x'));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, CredentialFailure::Kind::Other);
  // 1200 characters outside the Basic Multilingual Plane are 2400 UTF-16 units.
  std::string astral;
  for (int i = 0; i < 1200; ++i) astral += "\xF0\x9F\x98\x80";
  // Refused: only 1200 characters, but 4800 bytes in UTF-16.
  EXPECT_TRUE(store.write("limit.test", astral));
  // The refused writes left the 1280-character entry in place. So the first remove succeeds, and
  // the second remove and the read both report Missing.
  EXPECT_FALSE(store.remove("limit.test"));
  const auto gone = store.remove("limit.test");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->kind, CredentialFailure::Kind::Missing);
  const auto unread = store.read("limit.test");
  ASSERT_TRUE(std::holds_alternative<CredentialFailure>(unread));
  EXPECT_EQ(std::get<CredentialFailure>(unread).kind, CredentialFailure::Kind::Missing);
}

TEST(Win32CredentialStore, TheSystemItselfRefusesOversizedSecrets) {
  // 2562 bytes, just over the 2560 limit, written straight through CredWriteW without the
  // backend's check.
  std::vector<BYTE> blob(2562, 'x');
  CREDENTIALW credential{};
  wchar_t target[] = L"oversized.sg.tessel.lirra.desktop";
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target;
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = blob.data();
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // If the write is accepted, the entry is deleted before skipping so it does not linger.
  if (CredWriteW(&credential, 0)) {
    CredDeleteW(target, CRED_TYPE_GENERIC, 0);
    GTEST_SKIP() << "Wine's CredWriteW accepts secrets over 2560 bytes (Windows refuses them); "
                    "the backend's own check above covers the limit";
  }
  // Windows reports an oversized blob as ERROR_INVALID_PARAMETER.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace lirra::platform::win32
