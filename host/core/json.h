#pragma once
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace lirra {

// Payloads and results keep their keys in the order they were written: the web
// app and the stored files rely on it.
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

}  // namespace lirra
