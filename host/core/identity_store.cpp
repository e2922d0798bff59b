/*
 * Keeps the sync identity text in a credential store as numbered pieces plus a count entry, and
 * offers load, save, clear and check as dispatcher commands. save runs clear first, writes the
 * pieces from 0 upward and writes the count last. load reads the count and then exactly that many
 * pieces, so a save cut off before its count reads as nothing stored. clear always sweeps the
 * first eight piece slots, which also removes what such an interrupted save left behind. Failures
 * come back as errors with the store's own text, and Missing is handled apart from other failure
 * kinds.
 */
#include "core/identity_store.h"

#include <limits>
#include <memory>
#include <random>
#include <variant>

namespace lirra {

namespace {

using platform::CredentialFailure;

// UTF-8 continuation bytes have the form 10xxxxxx and never start a character.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string identity_piece_entry(std::uint64_t index) { return "identity." + std::to_string(index); }

std::vector<std::string> split_identity(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    // A cut happens only where a new character starts, so no multi-byte character is split.
    // Example: 2500 ASCII characters give pieces of 1200, 1200 and 100.
    if (chars == kIdentityPieceChars) {
      pieces.push_back(text.substr(start, i - start));
      start = i;
      chars = 0;
    }
    ++chars;
  }
  // The last piece is kept only when it is non-empty, so the empty text gives no piece.
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::uint64_t> parse_piece_count(const std::string& text) {
  std::size_t i = (!text.empty() && text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // value > (max - digit) / 10 holds exactly when value * 10 + digit would pass 2^64-1, which is
    // why the check comes before the multiply.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

CommandResult IdentityStore::load() {
  auto count_read = store_.read(kIdentityCountEntry);
  if (auto* failure = std::get_if<CredentialFailure>(&count_read)) {
    if (failure->kind != CredentialFailure::Kind::Missing) return CommandResult::error(failure->text);
    // A locked keyring finds nothing; that is not "nothing stored", which
    // would leave sync off and invite a second account.
    if (auto closed = store_.closed()) return CommandResult::error(closed->text);
    return CommandResult::ok(nullptr);
  }
  // A count that is not a plain decimal is an error, not "nothing stored".
  auto count = parse_piece_count(std::get<std::string>(count_read));
  if (!count) return CommandResult::error(kBadCountText);
  std::string joined;
  // A count of 0 skips the loop and returns "". A missing piece below the count reports
  // kMissingEntryText instead of the store's own wording.
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto piece = store_.read(identity_piece_entry(i));
    if (auto* failure = std::get_if<CredentialFailure>(&piece)) {
      return CommandResult::error(failure->kind == CredentialFailure::Kind::Missing ? kMissingEntryText : failure->text);
    }
    joined += std::get<std::string>(piece);
  }
  return CommandResult::ok(joined);
}

CommandResult IdentityStore::clear() {
  std::uint64_t count = 0;
  std::optional<CredentialFailure> unread;
  auto count_read = store_.read(kIdentityCountEntry);
  if (auto* failure = std::get_if<CredentialFailure>(&count_read)) {
    // A store that does not answer at all keeps whatever it holds, so
    // claiming the identity is gone would be wrong.
    if (failure->kind == CredentialFailure::Kind::Unavailable) return CommandResult::error(failure->text);
    // Any other read failure is kept back: the sweep still runs, and the failure is reported only
    // if removing the count fails too.
    if (failure->kind != CredentialFailure::Kind::Missing) unread = *failure;
  } else {
    // A count that cannot be parsed counts as 0, so only the fixed sweep runs.
    count = parse_piece_count(std::get<std::string>(count_read)).value_or(0);
  }
  // Example: a count of 3 still sweeps 8 slots, while a count of 20 sweeps up to 20.
  const std::uint64_t sweep = count <= kIdentitySweepPieces ? kIdentitySweepPieces : count;
  // The count goes first, so a clear cut off partway leaves only pieces that load will not read.
  auto removed = store_.remove(kIdentityCountEntry);
  // Neither reading nor deleting got an answer: the store is not there.
  if (unread && removed && removed->kind != CredentialFailure::Kind::Missing) return CommandResult::error(unread->text);
  // Removal failures other than Missing are ignored inside the sweep, and so are any failures
  // within the first eight slots.
  for (std::uint64_t i = 0; i < sweep; ++i) {
    auto gone = store_.remove(identity_piece_entry(i));
    // Pieces are always written from 0 up without gaps, so past the first
    // eight the first missing one ends the sweep: a damaged count of billions
    // must not keep the program deleting for hours.
    if (i >= kIdentitySweepPieces && gone && gone->kind == CredentialFailure::Kind::Missing) break;
  }
  return CommandResult::ok(nullptr);
}

CommandResult IdentityStore::save(const std::string& json) {
  // Clearing first removes the old count and any higher-numbered pieces left by a longer earlier
  // identity. If the clear fails, nothing is written.
  if (auto cleared = clear(); cleared.is_error()) return cleared;
  const auto pieces = split_identity(json);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (auto failure = store_.write(identity_piece_entry(i), pieces[i])) return CommandResult::error(failure->text);
  }
  if (auto failure = store_.write(kIdentityCountEntry, std::to_string(pieces.size())))
    return CommandResult::error(failure->text);
  return CommandResult::ok(nullptr);
}

CommandResult IdentityStore::check() {
  if (auto closed = store_.closed()) return CommandResult::error(closed->text);
  std::random_device random;
  // The random value means that a stale probe left by an earlier run cannot pass as the read-back.
  const std::string written = "probe " + std::to_string(random()) + "-" + std::to_string(random());
  if (auto failure = store_.write(kIdentityProbeEntry, written)) return CommandResult::error(failure->text);
  auto read = store_.read(kIdentityProbeEntry);
  (void)store_.remove(kIdentityProbeEntry);
  if (auto* failure = std::get_if<CredentialFailure>(&read)) return CommandResult::error(failure->text);
  if (std::get<std::string>(read) != written) return CommandResult::error(kProbeMismatchText);
  return CommandResult::ok(nullptr);
}

void install_identity_commands(Dispatcher& dispatcher, platform::CredentialStore* store, EventSink& events) {
  if (!store) return;  // the dispatcher then answers that Lirra can't do it yet
  // `events` is captured by reference, so it must outlive the store's watch.
  store->watch([&events] { events.send(kEventKeyring, nullptr); });
  // The shared_ptr lets all four handlers share one IdentityStore that lives as long as any of
  // them. `store` itself must outlive them all, since IdentityStore keeps a reference to it.
  auto identity = std::make_shared<IdentityStore>(*store);
  dispatcher.set_handler(command::identity_load, [identity](const CommandCall&) { return identity->load(); });
  dispatcher.set_handler(command::identity_save, [identity](const CommandCall& call) {
    return identity->save(call.args["json"].get<std::string>());
  });
  dispatcher.set_handler(command::identity_clear, [identity](const CommandCall&) { return identity->clear(); });
  dispatcher.set_handler(command::identity_check, [identity](const CommandCall&) { return identity->check(); });
}

}  // namespace lirra
