/*
 * Shared test bodies for IdentityStore, each taking the CredentialStore it runs against, so the
 * same checks apply to whichever store is passed in. They expect a text to be split into entries
 * of at most 1200 characters named by identity_piece_entry, with the count saved as text under
 * "identity.count". A smaller save or a clear must remove the pieces no longer needed. The helpers
 * read entries straight from the credential store, so the stored layout is checked, not only the
 * round trip through load.
 */
#pragma once
// The identity store's behaviour, written once and run against any credential
// store: the in-memory fake (identity_store_test.cpp) and the real Secret
// Service (keychain/secret_service_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/identity_store.h"

namespace lirra::identity_cases {

inline std::string text_of(std::size_t chars, char fill = 'a') { return std::string(chars, fill); }

// An entry is present when read returns the string alternative of its variant.
inline bool entry_exists(platform::CredentialStore& store, const std::string& user) {
  return std::holds_alternative<std::string>(store.read(user));
}

// A failed read becomes "<missing>", so a mismatch shows a readable value in the failure message.
inline std::string entry(platform::CredentialStore& store, const std::string& user) {
  auto read = store.read(user);
  return std::holds_alternative<std::string>(read) ? std::get<std::string>(read) : "<missing>";
}

// The count is text because it is compared with the stored entry, which is a string.
struct SaveCase {
  const char* name;
  std::size_t chars;
  const char* count;
  std::vector<std::size_t> piece_sizes;
};

// Pieces are cut every 1200 characters: 1201 gives 1200 and 1, 3000 gives 1200, 1200 and 600, and
// the empty text saves a count of "0" with no pieces.
inline const std::vector<SaveCase>& save_cases() {
  static const std::vector<SaveCase> cases = {
      {"exactly 1200 characters", 1200, "1", {1200}},
      {"1201 characters", 1201, "2", {1200, 1}},
      {"the empty text", 0, "0", {}},
      {"a 3-piece identity", 3000, "3", {1200, 1200, 600}},
  };
  return cases;
}

// Saves each text, checks the entries it left and reads it back exactly.
inline void saves_in_pieces_and_loads_back(platform::CredentialStore& store) {
  IdentityStore identity(store);
  for (const auto& c : save_cases()) {
    SCOPED_TRACE(c.name);
    std::string text;
    // The text cycles through a to z, so a swapped or shifted piece would not read back equal.
    for (std::size_t i = 0; i < c.chars; ++i) text += static_cast<char>('a' + i % 26);
    ASSERT_FALSE(identity.save(text).is_error());
    EXPECT_EQ(entry(store, "identity.count"), c.count);
    for (std::size_t i = 0; i < c.piece_sizes.size(); ++i)
      EXPECT_EQ(entry(store, identity_piece_entry(i)).size(), c.piece_sizes[i]);
    // The entry one past the last expected piece must be absent.
    EXPECT_FALSE(entry_exists(store, identity_piece_entry(c.piece_sizes.size())));
    auto loaded = identity.load();
    ASSERT_FALSE(loaded.is_error()) << loaded.error_text();
    EXPECT_EQ(loaded.json(), text);
  }
}

inline void nothing_saved_loads_null_and_clears_fine(platform::CredentialStore& store) {
  IdentityStore identity(store);
  // Clearing with nothing saved succeeds, load then answers null, and a second clear also
  // succeeds.
  ASSERT_FALSE(identity.clear().is_error());
  auto loaded = identity.load();
  ASSERT_FALSE(loaded.is_error()) << loaded.error_text();
  EXPECT_TRUE(loaded.json().is_null());
  EXPECT_FALSE(identity.clear().is_error());
}

inline void missing_piece_fails_the_load(platform::CredentialStore& store) {
  IdentityStore identity(store);
  ASSERT_FALSE(identity.save(text_of(3000)).is_error());
  // The middle of three pieces is removed directly; remove returns no value on success. Load must
  // then fail instead of joining the two pieces that are left.
  ASSERT_FALSE(store.remove(identity_piece_entry(1)).has_value());
  auto loaded = identity.load();
  ASSERT_TRUE(loaded.is_error());
  EXPECT_EQ(loaded.error_text(), kMissingEntryText);
}

inline void three_pieces_over_ten_leave_no_stale_piece(platform::CredentialStore& store) {
  IdentityStore identity(store);
  // 12000 characters take ten pieces, 0 to 9. The later 3000-character save must remove pieces 3
  // to 9, and clear must remove all pieces and the count.
  ASSERT_FALSE(identity.save(text_of(12000, 'x')).is_error());
  EXPECT_EQ(entry(store, "identity.count"), "10");
  EXPECT_TRUE(entry_exists(store, identity_piece_entry(9)));
  ASSERT_FALSE(identity.save(text_of(3000, 'y')).is_error());
  EXPECT_EQ(entry(store, "identity.count"), "3");
  for (int i = 3; i <= 9; ++i) EXPECT_FALSE(entry_exists(store, identity_piece_entry(i))) << i;
  EXPECT_EQ(identity.load().json(), text_of(3000, 'y'));
  ASSERT_FALSE(identity.clear().is_error());
  for (int i = 0; i <= 9; ++i) EXPECT_FALSE(entry_exists(store, identity_piece_entry(i))) << i;
  EXPECT_FALSE(entry_exists(store, "identity.count"));
}

}  // namespace lirra::identity_cases
