#pragma once
#include <filesystem>

namespace lirra {

// The host's log: every failure the program survives, under a Qt logging
// category per area ("lirra.bridge", "lirra.clipboard", …; QT_LOGGING_RULES
// turns them off or on), on stderr with the time.
void install_host_log();

// Also appends every line to `file` (the data folder's lirra.log), for users
// who are asked to send what went wrong. Answers false when it cannot open it.
bool log_to_file(const std::filesystem::path& file);

}  // namespace lirra
