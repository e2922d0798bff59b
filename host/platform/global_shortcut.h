#pragma once
#include <functional>

#include "core/accelerator.h"

namespace lirra::platform {

// System-wide keyboard shortcuts. Presses arrive on the UI thread; releases
// are not reported.
class GlobalShortcut {
 public:
  virtual ~GlobalShortcut() = default;
  // Claims the combination for this program. false when the system refuses
  // (typically another program holds it) or the request fails; nothing is
  // then held for this accelerator.
  virtual bool register_shortcut(const Accelerator& accelerator) = 0;
  // Gives back every combination this program holds.
  virtual void unregister_all() = 0;
  // Runs once per press of any held combination.
  virtual void set_on_press(std::function<void()> on_press) = 0;
};

}  // namespace lirra::platform
