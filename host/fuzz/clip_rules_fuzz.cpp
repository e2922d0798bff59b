// Whatever another application puts on the clipboard reaches these rules:
// texts, one-time-code checks, uri-lists and the file URIs in them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/clip_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Aborts if the text cut at the first NUL still holds one.
  const std::string cut = lirra::cut_at_nul(std::string(bytes));
  if (cut.find('\0') != std::string::npos) std::abort();
  if (const auto text = lirra::text_for_clip(std::string(bytes))) {
    // Any text accepted as a clip must be non-blank and within kMaxClipTextBytes.
    if (lirra::is_blank(*text) || text->size() > lirra::kMaxClipTextBytes) std::abort();
    // The payload must carry the accepted text unchanged under "text".
    if (lirra::text_clip_payload(*text)["text"] != *text) std::abort();
  }
  (void)lirra::count_code_points(bytes);
  (void)lirra::is_one_time_code(bytes);
  for (const auto& entry : lirra::uri_list_entries(bytes)) {
    // Listed entries are never empty, and a line starting with "#" is never one.
    if (entry.empty() || entry.front() == '#') std::abort();
    if (const auto path = lirra::local_path_from_uri(entry)) (void)lirra::picture_name_for_file(*path);
  }
  (void)lirra::picture_hash(bytes);
  return 0;
}
