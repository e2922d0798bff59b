#pragma once
#include <string>
#include <string_view>
#include <variant>

#include "core/json.h"

namespace lirra {

// Standard base64 (A–Z a–z 0–9 + /, "=" padding), by libsodium.
std::string base64_encode(const Bytes& bytes);

// The decoded bytes, or a short description of what is wrong with the text
// (for example "Invalid padding"), which is shown to the user as it is.
std::variant<Bytes, std::string> base64_decode(std::string_view text);

}  // namespace lirra
