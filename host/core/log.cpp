/*
 * Keeps one process-wide sink for survived failures and forwards each failure, tagged with its
 * area, to it; with no sink installed, failures are dropped.
 */
#include "core/log.h"

#include <utility>

namespace lirra::log {

namespace {

Sink& sink() {
  static Sink installed;
  return installed;
}

}  // namespace

std::string_view area_name(Area area) {
  switch (area) {
    case Area::Bridge: return "bridge";
    case Area::Clipboard: return "clipboard";
    case Area::Files: return "files";
    case Area::Sync: return "sync";
    case Area::Updates: return "updates";
    case Area::Startup: return "startup";
  }
  // Reached only for a value outside the enumerators, such as a cast integer.
  return "host";
}

void set_sink(Sink installed) { sink() = std::move(installed); }

void failure(Area area, std::string_view message) {
  if (const auto& write = sink()) write(area, message);
}

}  // namespace lirra::log
