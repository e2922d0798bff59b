#pragma once
// The paste keystroke through the compositor's virtual-keyboard protocol
// (wlroots desktops such as sway).
#include <memory>

#include "platform/key_injector.h"
#include "platform/wayland/connection.h"

namespace lirra::platform::wayland {

// One keyboard for the program's whole life, its keymap handed over once at
// start: a keyboard made just for one paste loses its first key while the
// target takes in the new keymap. Null when the compositor has no such
// protocol or the keymap cannot be made. `connection` must not have started
// its event thread yet.
std::unique_ptr<KeyInjector> make_virtual_keyboard(Connection& connection);

}  // namespace lirra::platform::wayland
