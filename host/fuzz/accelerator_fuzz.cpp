// Shortcut texts come from prefs.json and from the page: parsing must never
// crash, and the canonical text of a parsed shortcut must parse to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/accelerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto accelerator = lirra::parse_accelerator(text);
  if (!accelerator) return 0;
  const auto again = lirra::parse_accelerator(lirra::describe(*accelerator));
  if (!again || !(*again == *accelerator)) std::abort();
  return 0;
}
