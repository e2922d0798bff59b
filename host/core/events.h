#pragma once
#include <optional>
#include <string>

#include "core/json.h"
#include "lirra_contract.h"

namespace lirra {

// The event names (kEventClip, ...) and window labels (kMainLabel,
// kPickLabel) come from contract/events.json, with each payload and target.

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
