#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {

bool Win32KeyInjector::type_paste_shortcut() {
  // Virtual keys only: no scan codes, time stamps or extra data.
  INPUT inputs[4]{};
  const WORD keys[4] = {VK_CONTROL, 'V', 'V', VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i];
    inputs[i].ki.dwFlags = (i >= 2) ? KEYEVENTF_KEYUP : 0;
  }
  return SendInput(4, inputs, sizeof(INPUT)) == 4;
}

}  // namespace lirra::platform::win32
