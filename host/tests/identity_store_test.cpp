#include <gtest/gtest.h>

#include <algorithm>

#include "core/identity_store.h"
#include "platform/fake/fake_platform.h"

namespace lirra {
namespace {

constexpr const char* kService = "sg.tessel.lirra.desktop";

struct Store {
  platform::fake::FakeCredentialStore credentials;
  IdentityStore identity{credentials, kService};
  bool has(const std::string& user) const { return credentials.entries.contains({kService, user}); }
  std::string secret(const std::string& user) const { return credentials.entries.at({kService, user}); }
};

struct PieceCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> piece_code_points;
};

void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.name; }

std::size_t code_points(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

class IdentityPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(IdentityPieces, CutsAt1200CodePointsAndJoinsBack) {
  const auto& c = GetParam();
  const auto pieces = identity_pieces(c.text);
  std::vector<std::size_t> sizes;
  std::string joined;
  for (const auto& piece : pieces) {
    sizes.push_back(code_points(piece));
    joined += piece;
  }
  EXPECT_EQ(sizes, c.piece_code_points);
  EXPECT_EQ(joined, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdentityPieces,
    ::testing::Values(PieceCase{"empty", "", {}}, PieceCase{"exactly1200", std::string(1200, 'a'), {1200}},
                      PieceCase{"1201", std::string(1201, 'a'), {1200, 1}},
                      PieceCase{"2400", std::string(2400, 'a'), {1200, 1200}},
                      // Code points, not bytes: "é" is two bytes, "😀" four.
                      PieceCase{"twoByteCharacters", [] { std::string s; for (int i = 0; i < 1201; ++i) s += "\xC3\xA9"; return s; }(), {1200, 1}},
                      PieceCase{"astral", [] { std::string s(1199, 'a'); s += "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"; return s; }(), {1200, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PieceCount, AcceptsPlusAndDigitsOnly) {
  EXPECT_EQ(parse_piece_count("0"), 0u);
  EXPECT_EQ(parse_piece_count("+3"), 3u);
  EXPECT_EQ(parse_piece_count("18446744073709551615"), 18446744073709551615u);
  for (const char* bad : {"", "+", "-", "-1", "a", "3a", " 3", "++3", "18446744073709551616"})
    EXPECT_FALSE(parse_piece_count(bad).has_value()) << bad;
}

TEST(IdentityStore, SavesPiecesThenTheCountLast) {
  Store s;
  ASSERT_FALSE(s.identity.save(std::string(1201, 'x')));
  EXPECT_EQ(s.secret("identity.count"), "2");
  EXPECT_EQ(s.secret("identity.0"), std::string(1200, 'x'));
  EXPECT_EQ(s.secret("identity.1"), "x");
  const auto& log = s.credentials.log;
  EXPECT_EQ(log.back(), "write identity.count");
  EXPECT_EQ(std::count(log.begin(), log.end(), "write identity.count"), 1);
  EXPECT_EQ(std::get<std::string>(s.identity.load()), std::string(1201, 'x'));
}

TEST(IdentityStore, EmptyTextIsCountZeroAndLoadsAsEmpty) {
  Store s;
  ASSERT_FALSE(s.identity.save(""));
  EXPECT_EQ(s.secret("identity.count"), "0");
  EXPECT_FALSE(s.has("identity.0"));
  EXPECT_EQ(std::get<std::string>(s.identity.load()), "");
}

TEST(IdentityStore, NothingSavedLoadsAsNothing) {
  Store s;
  EXPECT_TRUE(std::holds_alternative<IdentityStore::Nothing>(s.identity.load()));
  EXPECT_FALSE(s.identity.clear());
}

TEST(IdentityStore, MissingPieceFailsWithTheStoresText) {
  Store s;
  s.credentials.entries[{kService, "identity.count"}] = "3";
  s.credentials.entries[{kService, "identity.0"}] = "a";
  s.credentials.entries[{kService, "identity.2"}] = "c";
  const auto loaded = s.identity.load();
  ASSERT_TRUE(std::holds_alternative<IdentityStore::Failure>(loaded));
  EXPECT_EQ(std::get<IdentityStore::Failure>(loaded).text, "No matching entry found in secure storage");
}

TEST(IdentityStore, CorruptCountFailsLoadAndClearSweepsEightPieces) {
  Store s;
  s.credentials.entries[{kService, "identity.count"}] = "-";
  for (int i = 0; i < 9; ++i) s.credentials.entries[{kService, "identity." + std::to_string(i)}] = "p";
  EXPECT_TRUE(std::holds_alternative<IdentityStore::Failure>(s.identity.load()));
  ASSERT_FALSE(s.identity.clear());
  EXPECT_FALSE(s.has("identity.count"));
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(s.has("identity." + std::to_string(i))) << i;
  EXPECT_TRUE(s.has("identity.8"));  // beyond the sweep, as the count was unreadable
}

TEST(IdentityStore, ThreePiecesOverTenLeaveNoOldPieces) {
  Store s;
  ASSERT_FALSE(s.identity.save(std::string(10 * 1200, 'o')));
  EXPECT_EQ(s.secret("identity.count"), "10");
  ASSERT_FALSE(s.identity.save(std::string(3 * 1200, 'n')));
  EXPECT_EQ(s.secret("identity.count"), "3");
  for (int i = 3; i < 10; ++i) EXPECT_FALSE(s.has("identity." + std::to_string(i))) << i;
  EXPECT_EQ(std::get<std::string>(s.identity.load()), std::string(3 * 1200, 'n'));
}

TEST(IdentityStore, FailedPieceWriteLeavesNoCount) {
  Store s;
  ASSERT_FALSE(s.identity.save("old"));
  s.credentials.refuse_write = "identity.1";
  EXPECT_EQ(s.identity.save(std::string(2500, 'x')), "refused");
  EXPECT_FALSE(s.has("identity.count"));
  EXPECT_TRUE(std::holds_alternative<IdentityStore::Nothing>(s.identity.load()));
}

TEST(IdentityStore, HugeCountSweepStopsAtTheFirstMissingPieceAfterEight) {
  Store s;
  s.credentials.entries[{kService, "identity.count"}] = "18446744073709551615";
  for (int i = 0; i < 12; ++i) s.credentials.entries[{kService, "identity." + std::to_string(i)}] = "p";
  ASSERT_FALSE(s.identity.clear());
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(s.has("identity." + std::to_string(i))) << i;
  EXPECT_LT(s.credentials.log.size(), 20u);
}

}  // namespace
}  // namespace lirra
