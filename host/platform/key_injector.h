#pragma once

namespace lirra::platform {

// Synthetic keyboard input for the application in front.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Types the paste shortcut as four events: Control down, V down, V up,
  // Control up. True when all four were sent.
  virtual bool type_paste_shortcut() = 0;
};

}  // namespace lirra::platform
