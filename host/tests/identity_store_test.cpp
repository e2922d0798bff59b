/*
 * Runs IdentityStore against FakeCredentialStore, whose entries map shows exactly what each
 * command left behind: an identity is kept as an "identity.count" entry plus pieces "identity.0",
 * "identity.1" and so on. The shared identity_cases run here first, so the same checks can also
 * run against a real keyring. The remaining tests cover cutting and count parsing, and how clear
 * sweeps a damaged count. They also cover an interrupted save; stores that are unavailable,
 * locked, refusing or garbling; the check probe; and the keyring event sent once the store opens
 * up.
 */
#include <gtest/gtest.h>

#include "core/identity_store.h"
#include "identity_cases.h"
#include "platform/fake/fake_credential_store.h"
#include "recording_events.h"

namespace lirra {
namespace {

using platform::fake::FakeCredentialStore;
namespace cases = identity_cases;

TEST(IdentityStore, SavesInPiecesOf1200AndLoadsBack) {
  FakeCredentialStore store;
  cases::saves_in_pieces_and_loads_back(store);
}

TEST(IdentityStore, LoadsNullWhenNothingWasEverSaved) {
  FakeCredentialStore store;
  cases::nothing_saved_loads_null_and_clears_fine(store);
}

TEST(IdentityStore, FailsTheLoadWhenAPieceIsMissing) {
  FakeCredentialStore store;
  cases::missing_piece_fails_the_load(store);
}

TEST(IdentityStore, SavingThreePiecesOverTenRemovesPiecesThreeToNine) {
  FakeCredentialStore store;
  cases::three_pieces_over_ten_leave_no_stale_piece(store);
}

TEST(IdentityStore, CutsByCharactersNotBytes) {
  // "é" is two bytes in UTF-8 and "😀" four; pieces still hold 1200 characters.
  std::string text;
  // 1199 two-byte characters plus one four-byte emoji make exactly 1200 characters (2402 bytes),
  // so the cut falls right after the emoji and only "z" spills into the second piece.
  for (int i = 0; i < 1199; ++i) text += "\xC3\xA9";
  text += "\xF0\x9F\x98\x80";
  text += "z";
  auto pieces = split_identity(text);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 1199u * 2 + 4);
  EXPECT_EQ(pieces[1], "z");
  EXPECT_EQ(pieces[0] + pieces[1], text);
}

struct CountCase {
  const char* text;
  std::optional<std::uint64_t> value;
};

class PieceCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(PieceCount, ReadsOnlyUnsignedDecimals) { EXPECT_EQ(parse_piece_count(GetParam().text), GetParam().value); }

// A leading "+" and leading zeros are read. 18446744073709551615 is the largest uint64 and is
// accepted, while one more overflows and is rejected, as are empty text, a sign alone, negatives,
// letters and a leading space.
INSTANTIATE_TEST_SUITE_P(IdentityStore, PieceCount,
                         ::testing::Values(CountCase{"0", 0}, CountCase{"3", 3}, CountCase{"+7", 7}, CountCase{"007", 7},
                                           CountCase{"18446744073709551615", 18446744073709551615ull},
                                           CountCase{"18446744073709551616", std::nullopt}, CountCase{"", std::nullopt},
                                           CountCase{"+", std::nullopt}, CountCase{"-", std::nullopt},
                                           CountCase{"-1", std::nullopt}, CountCase{"a", std::nullopt},
                                           CountCase{" 1", std::nullopt}));

TEST(IdentityStore, ACorruptCountFailsTheLoadAndIsSweptByClear) {
  FakeCredentialStore store;
  // The count "x" is no number, and pieces 1-6 are left out, so the result shows which indices
  // clear reaches: 0 and 7 go, 8 stays.
  store.entries = {{"identity.count", "x"}, {"identity.0", "a"}, {"identity.7", "b"}, {"identity.8", "c"}};
  IdentityStore identity(store);
  auto loaded = identity.load();
  ASSERT_TRUE(loaded.is_error());
  EXPECT_EQ(loaded.error_text(), kBadCountText);
  ASSERT_FALSE(identity.clear().is_error());
  // Pieces 0-7 are swept; piece 8 lies beyond what a corrupt count can say.
  EXPECT_EQ(store.entries, (std::map<std::string, std::string>{{"identity.8", "c"}}));
}

// Counts every removal, so a sweep that runs on through a huge count shows.
class CountingStore final : public platform::CredentialStore {
 public:
  std::variant<std::string, platform::CredentialFailure> read(const std::string& user) override { return inner.read(user); }
  std::optional<platform::CredentialFailure> write(const std::string& user, const std::string& secret) override {
    return inner.write(user, secret);
  }
  // Every remove call is counted, including calls for entries that are not there, which is how the
  // missing piece 12 adds to the total.
  std::optional<platform::CredentialFailure> remove(const std::string& user) override {
    ++removals;
    return inner.remove(user);
  }
  FakeCredentialStore inner;
  std::uint64_t removals = 0;
};

TEST(IdentityStore, AHugeDamagedCountIsSweptOnlyUpToTheFirstMissingPiecePastEight) {
  CountingStore store;
  store.inner.entries["identity.count"] = "18446744073709551615";
  // Pieces 0-11 exist, 12 is left out as a gap, and 13 sits past it; only the count and the pieces
  // before the gap are expected to go.
  for (int i = 0; i < 12; ++i) store.inner.entries[identity_piece_entry(i)] = "p";
  store.inner.entries["identity.13"] = "beyond the gap";
  IdentityStore identity(store);
  ASSERT_FALSE(identity.clear().is_error());
  EXPECT_EQ(store.inner.entries, (std::map<std::string, std::string>{{"identity.13", "beyond the gap"}}));
  // The count, pieces 0-11 and the missing piece 12 that ends the sweep.
  EXPECT_EQ(store.removals, 14u);
}

TEST(IdentityStore, AnInterruptedSaveLeavesNoCountAndReadsAsNothing) {
  FakeCredentialStore store;
  // The write of piece 2 fails, so pieces 0 and 1 are already stored when the save stops.
  store.refuse_write = "identity.2";
  IdentityStore identity(store);
  auto saved = identity.save(cases::text_of(3000));
  ASSERT_TRUE(saved.is_error());
  EXPECT_EQ(saved.error_text(), "refused: identity.2");
  // No count was written, which is why the next load reports nothing stored instead of a missing
  // piece.
  EXPECT_EQ(store.entries.count("identity.count"), 0u);
  EXPECT_TRUE(identity.load().json().is_null());
  store.refuse_write.clear();
  // With writes allowed again, clear also removes the pieces 0 and 1 left by the failed save, so
  // the store ends empty.
  ASSERT_FALSE(identity.clear().is_error());
  EXPECT_TRUE(store.entries.empty());
}

TEST(IdentityStore, AStoreThatDoesNotAnswerFailsEveryCommandWithItsText) {
  FakeCredentialStore store;
  store.unavailable = "The keyring is locked";
  IdentityStore identity(store);
  // load, save and clear each return the store's text unchanged as their error.
  for (const auto& result : {identity.load(), identity.save("{}"), identity.clear()}) {
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error_text(), "The keyring is locked");
  }
}

TEST(IdentityStore, ALockedKeyringThatFindsNothingIsNotTakenForNothingStored) {
  FakeCredentialStore store;
  IdentityStore identity(store);
  ASSERT_FALSE(identity.save("{\"accountId\":\"a\"}").is_error());
  // Set after a successful save: a locked store must make load fail with its text rather than read
  // as empty, and open_up then brings the saved JSON back.
  store.locked = "The keyring is locked";
  auto loaded = identity.load();
  ASSERT_TRUE(loaded.is_error());
  EXPECT_EQ(loaded.error_text(), "The keyring is locked");
  store.open_up();
  EXPECT_EQ(identity.load().json(), "{\"accountId\":\"a\"}");
}

// Each case carries a name, a function that sets up the fake store's failure, and the error check
// must return.
struct CheckCase {
  const char* name;
  void (*arrange)(FakeCredentialStore&);
  std::optional<std::string> error;  // nothing: the identity can be kept
};

// Lets gtest print a case by its name when a parameterised test fails.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class IdentityCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(IdentityCheck, StoresReadsBackAndLeavesNothingBehind) {
  const auto& c = GetParam();
  FakeCredentialStore store;
  // A one-piece identity is stored first, so the test can show that check leaves it as it was.
  store.entries = {{"identity.count", "1"}, {"identity.0", "{}"}};
  c.arrange(store);
  IdentityStore identity(store);
  auto checked = identity.check();
  if (c.error) {
    ASSERT_TRUE(checked.is_error());
    EXPECT_EQ(checked.error_text(), *c.error);
  } else {
    EXPECT_FALSE(checked.is_error()) << checked.error_text();
    // A passing check answers null JSON.
    EXPECT_TRUE(checked.json().is_null());
  }
  // The stored identity is untouched and the probe is gone, whatever the outcome.
  EXPECT_EQ(store.entries.count(kIdentityProbeEntry), 0u);
  EXPECT_EQ(store.entries.at("identity.count"), "1");
  EXPECT_EQ(store.entries.at("identity.0"), "{}");
}

// The refusal text names the entry that was written, so kIdentityProbeEntry is "identity.probe";
// the garbled store makes check fail with kProbeMismatchText.
INSTANTIATE_TEST_SUITE_P(
    Stores, IdentityCheck,
    ::testing::Values(CheckCase{"usable", [](FakeCredentialStore&) {}, std::nullopt},
                      CheckCase{"unavailable", [](FakeCredentialStore& s) { s.unavailable = "No keyring service"; },
                                "No keyring service"},
                      CheckCase{"locked", [](FakeCredentialStore& s) { s.locked = "The keyring is locked"; },
                                "The keyring is locked"},
                      CheckCase{"refuses_writes", [](FakeCredentialStore& s) { s.refuse_write = kIdentityProbeEntry; },
                                "refused: identity.probe"},
                      CheckCase{"garbled", [](FakeCredentialStore& s) { s.garble = true; }, kProbeMismatchText}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs each task and then its UI follow-up at once on the calling thread, so work dispatched
// through it has finished before run returns.
class InlineWorkers final : public WorkerPool {
 public:
  void run(std::function<void()> task, std::function<void()> then_on_ui) override {
    task();
    then_on_ui();
  }
};

TEST(IdentityCommands, TheKeyringOpeningUpTellsEveryWindow) {
  FakeCredentialStore store;
  store.unavailable = "No keyring service";
  RecordingEvents events;
  InlineWorkers workers;
  Dispatcher dispatcher(workers);
  // Installing while the store is unavailable sends no event.
  install_identity_commands(dispatcher, &store, events);
  EXPECT_TRUE(events.sent.empty());
  // Opening the store up sends exactly one kEventKeyring event, with a null payload and no target
  // window.
  store.open_up();
  ASSERT_EQ(events.sent.size(), 1u);
  EXPECT_EQ(events.sent[0].name, kEventKeyring);
  EXPECT_TRUE(events.sent[0].payload.is_null());
  EXPECT_FALSE(events.sent[0].target.has_value());
}

}  // namespace
}  // namespace lirra
