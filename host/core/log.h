#pragma once
#include <functional>
#include <string_view>

namespace lirra::log {

// Where a failure happened. The shell gives each area a logging category
// ("lirra.bridge", "lirra.clipboard", …) so that a user or a tester can turn
// one on or off. Messages never carry clip contents, file contents or secrets:
// a command name, an error text, a size, a count.
enum class Area { Bridge, Clipboard, Files, Sync, Updates, Startup };

std::string_view area_name(Area area);

using Sink = std::function<void(Area, std::string_view message)>;

// Installed once at start, before any other thread runs; without a sink
// (unit tests) failures go nowhere.
void set_sink(Sink sink);

// Records a failure the program survived.
void failure(Area area, std::string_view message);

}  // namespace lirra::log
