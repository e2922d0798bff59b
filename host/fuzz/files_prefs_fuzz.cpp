// files.json comes from disk, where anything may have been written: the reader
// must never crash, and what it accepts must survive a write and a read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/files/files_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto prefs = lirra::parse_files_prefs(text);
  if (!prefs) return 0;
  const auto again = lirra::parse_files_prefs(lirra::serialise_files_prefs(*prefs));
  if (!again || again->ask != prefs->ask || again->folder != prefs->folder) std::abort();
  return 0;
}
