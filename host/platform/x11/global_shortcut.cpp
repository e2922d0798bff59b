// Qt before Xlib: Xlib's macros (Bool, Status) break Qt's headers otherwise.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

namespace {

Display* qt_display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

xcb_connection_t* qt_connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The X key symbol of a canonical key name of the accelerator grammar.
KeySym keysym_of(const std::string& key) {
  static const std::map<std::string, KeySym> kNamed{
      {"Space", XK_space},       {"Enter", XK_Return},   {"Tab", XK_Tab},         {"Escape", XK_Escape},
      {"Backspace", XK_BackSpace}, {"Delete", XK_Delete}, {"Insert", XK_Insert},   {"Home", XK_Home},
      {"End", XK_End},           {"PageUp", XK_Prior},   {"PageDown", XK_Next},   {"Up", XK_Up},
      {"Down", XK_Down},         {"Left", XK_Left},      {"Right", XK_Right},     {"PrintScreen", XK_Print},
      {"Pause", XK_Pause},
  };
  if (auto it = kNamed.find(key); it != kNamed.end()) return it->second;
  if (key.size() == 1) {
    const char c = key[0];
    // Letters are looked up by their unshifted symbol; every other printable
    // ASCII character is its own Latin-1 key symbol.
    if (c >= 'A' && c <= 'Z') return static_cast<KeySym>(c - 'A' + 'a');
    if (c > 0x20 && c < 0x7f) return static_cast<KeySym>(c);
    return NoSymbol;
  }
  if (key.starts_with("Numpad") && key.size() == 7) return XK_KP_0 + static_cast<KeySym>(key[6] - '0');
  if (key.size() <= 3 && key[0] == 'F') return XK_F1 + static_cast<KeySym>(std::atoi(key.c_str() + 1) - 1);
  return NoSymbol;
}

// The modifier bit the keyboard map gives to Num Lock (Mod2 on most setups).
std::uint16_t num_lock_mask(Display* display) {
  std::uint16_t mask = 0;
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return Mod2Mask;
  for (int modifier = 0; modifier < 8 && num_lock; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = static_cast<std::uint16_t>(1u << modifier);
  XFreeModifiermap(map);
  return mask ? mask : static_cast<std::uint16_t>(Mod2Mask);
}

constexpr std::uint16_t kModifierBits = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

}  // namespace

class X11GlobalShortcut::EventFilter final : public QAbstractNativeEventFilter {
 public:
  explicit EventFilter(X11GlobalShortcut& owner) : owner_(owner) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    return owner_.handle(message);
  }

 private:
  X11GlobalShortcut& owner_;
};

X11GlobalShortcut::X11GlobalShortcut() : filter_(std::make_unique<EventFilter>(*this)) {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installNativeEventFilter(filter_.get());
}

X11GlobalShortcut::~X11GlobalShortcut() {
  unregister_all();
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
}

void X11GlobalShortcut::set_on_press(std::function<void()> on_press) { on_press_ = std::move(on_press); }

bool X11GlobalShortcut::register_shortcut(const Accelerator& accelerator) {
  Display* display = qt_display();
  xcb_connection_t* connection = qt_connection();
  if (!display || !connection) return false;
  const KeySym symbol = keysym_of(accelerator.key);
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (!code) return false;  // this keyboard has no such key

  std::uint16_t mods = 0;
  if (accelerator.control) mods |= ControlMask;
  if (accelerator.alt) mods |= Mod1Mask;
  if (accelerator.shift) mods |= ShiftMask;
  if (accelerator.super) mods |= Mod4Mask;
  // A symbol on the shifted level of its key ("!" on the 1 key) needs Shift
  // held, whether or not the text said so.
  if (XkbKeycodeToKeysym(display, code, 0, 0) != symbol && XkbKeycodeToKeysym(display, code, 0, 1) == symbol)
    mods |= ShiftMask;

  // Caps Lock and Num Lock change the reported modifiers, so every
  // combination of them is grabbed as well.
  const std::uint16_t num_lock = num_lock_mask(display);
  const std::uint16_t locks[] = {0, LockMask, num_lock, static_cast<std::uint16_t>(LockMask | num_lock)};
  const xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(display));
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint16_t lock : locks)
    cookies.push_back(xcb_grab_key_checked(connection, /*owner_events=*/0, root, mods | lock, code,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  // A checked request answers its error (BadAccess when another client holds
  // the combination) to the caller instead of the toolkit's error handler.
  bool refused = false;
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
      refused = true;
      std::free(error);
    }
  }
  Grab grab{root, code, mods, {locks[0], locks[1], locks[2], locks[3]}};
  if (refused) {
    release(grab);
    return false;
  }
  grabs_.push_back(grab);
  return true;
}

void X11GlobalShortcut::release(const Grab& grab) {
  xcb_connection_t* connection = qt_connection();
  if (!connection) return;
  // Ungrabbing a combination someone else holds does nothing to theirs.
  for (std::uint16_t lock : grab.locks) xcb_ungrab_key(connection, grab.code, grab.root, grab.mods | lock);
  xcb_flush(connection);
}

void X11GlobalShortcut::unregister_all() {
  for (const Grab& grab : grabs_) release(grab);
  grabs_.clear();
  key_down_ = false;
}

bool X11GlobalShortcut::handle(void* xcb_event) {
  auto* event = static_cast<xcb_generic_event_t*>(xcb_event);
  const std::uint8_t kind = event->response_type & 0x7f;
  if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  const bool ours = std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& grab) {
    return grab.code == key->detail && (key->state & kModifierBits) == grab.mods;
  });
  if (!ours) {
    if (kind == XCB_KEY_RELEASE) key_down_ = false;
    return false;
  }
  if (kind == XCB_KEY_RELEASE) {
    key_down_ = false;
    last_release_ = key->time;
    return true;
  }
  // Holding the keys repeats the press: either as presses without releases
  // (detectable auto-repeat) or as a release and a press with one time stamp.
  const bool repeat = key_down_ || (last_release_ != 0 && key->time == last_release_);
  key_down_ = true;
  if (!repeat && on_press_) {
    // Run after the event has been handled, not inside the toolkit's filter.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handler = on_press_] { handler(); }, Qt::QueuedConnection);
  }
  return true;
}

}  // namespace lirra::platform::x11
