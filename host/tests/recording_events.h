#pragma once
// An event sink for tests: keeps every event the code under test sends.
#include <optional>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/json.h"

namespace lirra {

struct SentEvent {
  std::string name;
  Json payload;
  std::optional<std::string> target;
};

class RecordingEvents final : public EventSink {
 public:
  void send(const std::string& name, const Json& payload, const std::optional<std::string>& target) override {
    sent.push_back({name, payload, target});
  }
  std::vector<SentEvent> sent;
};

}  // namespace lirra
