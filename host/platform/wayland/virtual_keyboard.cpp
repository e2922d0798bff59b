#include "platform/wayland/virtual_keyboard.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace lirra::platform::wayland {

namespace {

constexpr std::uint32_t kPressed = WL_KEYBOARD_KEY_STATE_PRESSED;
constexpr std::uint32_t kReleased = WL_KEYBOARD_KEY_STATE_RELEASED;

// A plain US keymap: the target reads V from this keymap whatever layout the
// user types with, and Control is where every layout has it.
std::string us_keymap(std::uint32_t& control_mask) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return {};
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap) {
    if (char* written = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
      text = written;
      std::free(written);
    }
    const xkb_mod_index_t control = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    control_mask = control == XKB_MOD_INVALID ? 0 : 1u << control;
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return text;
}

class VirtualKeyboard final : public KeyInjector {
 public:
  VirtualKeyboard(Connection& connection, zwp_virtual_keyboard_manager_v1* manager)
      : connection_(connection), manager_(manager) {}
  ~VirtualKeyboard() override {
    std::lock_guard guard(connection_.lock());
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_) zwp_virtual_keyboard_manager_v1_destroy(manager_);
  }

  bool prepare() {
    const std::string keymap = us_keymap(control_mask_);
    if (keymap.empty() || control_mask_ == 0) return false;
    const int fd = ::memfd_create("lirra-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    const std::size_t size = keymap.size() + 1;  // with its closing NUL
    bool written = ::write(fd, keymap.c_str(), size) == static_cast<ssize_t>(size);
    if (written) {
      keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, connection_.seat());
      zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    }
    ::close(fd);
    // A compositor that refuses the keyboard ends the connection here.
    return written && connection_.roundtrip();
  }

  // Only queues the four events and hands them to the compositor: nothing
  // here waits on anyone, so the clipboard data the target asks for right
  // after is served at once on the connection's own thread.
  bool type_paste_shortcut() override {
    std::lock_guard guard(connection_.lock());
    if (!keyboard_ || connection_.stopped()) return false;
    const auto now = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count());
    zwp_virtual_keyboard_v1_key(keyboard_, now, KEY_LEFTCTRL, kPressed);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, control_mask_, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(keyboard_, now, KEY_V, kPressed);
    zwp_virtual_keyboard_v1_key(keyboard_, now + 1, KEY_V, kReleased);
    zwp_virtual_keyboard_v1_key(keyboard_, now + 1, KEY_LEFTCTRL, kReleased);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    connection_.flush();
    return !connection_.stopped();
  }

 private:
  Connection& connection_;
  zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::uint32_t control_mask_ = 0;
};

}  // namespace

std::unique_ptr<KeyInjector> make_virtual_keyboard(Connection& connection) {
  if (!connection.seat()) return nullptr;
  auto* manager =
      static_cast<zwp_virtual_keyboard_manager_v1*>(connection.bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
  if (!manager) return nullptr;
  auto keyboard = std::make_unique<VirtualKeyboard>(connection, manager);
  if (!keyboard->prepare()) return nullptr;
  return keyboard;
}

}  // namespace lirra::platform::wayland
