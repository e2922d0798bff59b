/*
 * Wraps libsodium's base64 coders, using the original alphabet with padding. When decoding fails,
 * describe_fault builds the message from the offset where libsodium stopped reading.
 */
#include "core/base64.h"

#include <sodium.h>

#include <string_view>

namespace lirra {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string symbol_message(const char* what, std::string_view text, std::size_t offset) {
  return std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
         std::to_string(offset) + ".";
}

// libsodium only says where it stopped reading; the fault is named from
// there: a foreign character, a length that cannot be base64, a last symbol
// with bits beyond the data, or wrong padding.
std::string describe_fault(std::string_view text, std::size_t stop) {
  if (stop < text.size() && text[stop] != '=') return symbol_message("Invalid symbol", text, stop);
  std::size_t symbols = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < stop; ++i)
    if (kAlphabet.find(text[i]) != std::string_view::npos) {
      ++symbols;
      last = i;
    }
  const std::size_t rest = symbols % 4;
  if (rest == 1) return "Invalid input length.";
  if (rest != 0) {
    const auto value = kAlphabet.find(text[last]);
    // Two symbols of a group carry 12 bits for one byte, leaving 4 spare (0xF). Three symbols
    // carry 18 bits for two bytes, leaving 2 spare (0x3). For "QR", 'R' is 17 and 17 & 0xF is 1,
    // giving "Invalid last symbol 82, offset 1.".
    const std::size_t spare_bits = rest == 2 ? 0xF : 0x3;
    if ((value & spare_bits) != 0) return symbol_message("Invalid last symbol", text, last);
  }
  return "Invalid padding";
}

}  // namespace

std::string base64_encode(const Bytes& bytes) {
  // sodium_init returns a negative value only on failure, and calling it again after success does
  // no harm, so each call initialises on its own.
  if (sodium_init() < 0) return {};
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), size, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(size - 1);  // the encoder writes a closing NUL
  return text;
}

std::variant<Bytes, std::string> base64_decode(std::string_view text) {
  if (sodium_init() < 0) return std::string("base64 decoder unavailable");
  // Full groups of four need text.size()/4*3 bytes, and the extra 3 cover a short last group. For
  // example, 8 characters get a 9-byte buffer for at most 6 bytes.
  Bytes bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  const int status = sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                                       sodium_base64_VARIANT_ORIGINAL);
  const auto stop = static_cast<std::size_t>(end - text.data());
  // A decode that stops before the end of the text is a failure even with status 0, so trailing
  // characters are never silently dropped.
  if (status != 0 || stop != text.size()) return describe_fault(text, stop);
  bytes.resize(length);
  return bytes;
}

}  // namespace lirra
