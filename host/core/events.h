#pragma once
#include <optional>
#include <string>

#include "core/json.h"

namespace lirra {

inline constexpr const char* kEventClip = "lirra://clip";
inline constexpr const char* kEventPrefs = "lirra://prefs";
inline constexpr const char* kEventPickOpen = "lirra://pick-open";
inline constexpr const char* kEventFilesDropped = "lirra://files-dropped";
inline constexpr const char* kEventUpdateReady = "lirra://update-ready";
// A copy the watcher passed over because it was too long to keep: {chars}.
inline constexpr const char* kEventClipTooLong = "lirra://clip-too-long";
// The desktop's light or dark preference changed: {colorScheme}.
inline constexpr const char* kEventAppearance = "lirra://appearance";
// An export the page offered was saved: {name, folder} (the folder's own name).
inline constexpr const char* kEventDownloadSaved = "lirra://download-saved";
// The credential store may just have become usable (the keyring service
// appeared or was unlocked): a page waiting for it asks again. No payload.
inline constexpr const char* kEventKeyring = "lirra://keyring";

// The tray menu's entries or the tray's presence changed: {tray, entries, updates}, to the main window.
inline constexpr const char* kEventHostMenu = "lirra://host-menu";
// The user clicked one of the program's desktop notifications: {place}, to the main window.
inline constexpr const char* kEventNotificationOpen = "lirra://notification-open";

inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kPickLabel = "pick";

// Delivers host events to the pages. Fire and forget: a window that does not
// listen simply misses the event. Safe to call from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // `target` is a window label, or empty for every window.
  virtual void send(const std::string& name, const Json& payload,
                    const std::optional<std::string>& target = std::nullopt) = 0;
};

}  // namespace lirra
