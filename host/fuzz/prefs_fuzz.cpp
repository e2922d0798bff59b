// prefs.json comes from disk, where anything may have been written: the reader
// must never crash, and what it accepts must survive a write and a read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/prefs_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto prefs = lirra::parse_prefs(text);
  if (!prefs) return 0;
  const auto again = lirra::parse_prefs(lirra::serialise_prefs(*prefs));
  if (!again || !(*again == *prefs)) std::abort();
  return 0;
}
