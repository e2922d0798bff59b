#include "core/identity_store.h"

#include <charconv>

namespace lirra {

namespace {

constexpr const char* kCountNotANumber = "The stored identity's piece count is not a number";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<std::string> identity_pieces(std::string_view utf8) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < utf8.size()) {
    std::size_t end = start;
    for (std::size_t points = 0; end < utf8.size() && points < IdentityStore::kPieceCodePoints; ++points) {
      ++end;
      while (end < utf8.size() && is_continuation_byte(utf8[end])) ++end;
    }
    pieces.emplace_back(utf8.substr(start, end - start));
    start = end;
  }
  return pieces;
}

std::optional<std::uint64_t> parse_piece_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

IdentityStore::IdentityStore(platform::CredentialStore& store, std::string service)
    : store_(store), service_(std::move(service)) {}

std::string IdentityStore::piece_name(std::uint64_t index) const { return "identity." + std::to_string(index); }

IdentityStore::Loaded IdentityStore::load() {
  auto count_text = store_.read(service_, kCountName);
  if (auto* error = std::get_if<platform::CredentialStore::Error>(&count_text)) {
    if (error->not_found) return Nothing{};
    return Failure{error->text};
  }
  const auto count = parse_piece_count(std::get<std::string>(count_text));
  if (!count) return Failure{kCountNotANumber};
  std::string text;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto piece = store_.read(service_, piece_name(i));
    // A missing piece is a failure here, not "nothing stored": the count says
    // an identity is there.
    if (auto* error = std::get_if<platform::CredentialStore::Error>(&piece)) return Failure{error->text};
    text += std::get<std::string>(piece);
  }
  return text;
}

std::optional<std::string> IdentityStore::save(std::string_view text) {
  if (auto failed = clear()) return failed;
  const auto pieces = identity_pieces(text);
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (auto error = store_.write(service_, piece_name(i), pieces[i])) return error->text;
  if (auto error = store_.write(service_, kCountName, std::to_string(pieces.size()))) return error->text;
  return std::nullopt;
}

std::optional<std::string> IdentityStore::clear() {
  std::uint64_t count = 0;
  auto count_text = store_.read(service_, kCountName);
  if (auto* text = std::get_if<std::string>(&count_text)) count = parse_piece_count(*text).value_or(0);
  const std::uint64_t sweep = count <= kMinSweep ? kMinSweep : count;
  store_.remove(service_, kCountName);  // the count first: a sweep cut short then reads as nothing stored
  for (std::uint64_t i = 0; i < sweep; ++i) {
    const auto error = store_.remove(service_, piece_name(i));
    // Pieces are always written from 0 up without gaps, so past the first
    // eight the first missing one ends the sweep: a damaged count of
    // billions must not keep the program deleting for hours.
    if (i >= kMinSweep && error && error->not_found) break;
  }
  return std::nullopt;
}

}  // namespace lirra
