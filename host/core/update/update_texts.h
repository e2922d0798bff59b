#pragma once
#include <string>

namespace lirra::update {

// The texts of the tray's update item.
inline constexpr const char* kCheckForUpdates = "Check for Updates";
inline constexpr const char* kCheckingForUpdates = "Checking for Updates";
inline constexpr const char* kUpToDate = "Lirra Is Up to Date";

inline std::string restart_to_update_text(const std::string& version) { return "Restart to Update to " + version; }

}  // namespace lirra::update
