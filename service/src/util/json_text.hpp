#pragma once
// JSON strings written straight into an answer or a statement's parameter, for
// texts that would otherwise be copied into a JSON document only to be printed.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/crypto.hpp"

namespace lirra::sync {

// A JSON string: base64url and the like as it is, anything else escaped.
inline void appendJsonText(std::string& out, std::string_view s) {
  if (!isToken(s, 0, s.size())) {
    out += nlohmann::json(s).dump();
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

}  // namespace lirra::sync
