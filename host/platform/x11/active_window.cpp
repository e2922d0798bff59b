// Qt before Xlib: Xlib's macros (Bool, Status) break Qt's headers otherwise.
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

namespace {

// The toolkit's own XCB connection and the default screen's root window; a null connection means
// no X11 connection is available.
struct Connection {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
};

// Borrows Qt's connection instead of opening one. Returns an empty Connection when there is no GUI
// application or it does not run on the X11 platform.
Connection qt_connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection() || !x11->display()) return {};
  return {x11->connection(), static_cast<xcb_window_t>(DefaultRootWindow(x11->display()))};
}

// Interns an atom by name, creating it if the server does not know it yet (only_if_exists is 0).
// The reply is allocated by XCB and freed with free.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  return value;
}

}  // namespace

std::optional<std::uint64_t> X11ActiveWindow::active() {
  const Connection x = qt_connection();
  if (!x.connection) return std::nullopt;
  const xcb_atom_t active = atom(x.connection, "_NET_ACTIVE_WINDOW");
  if (active == XCB_ATOM_NONE) return std::nullopt;
  // Reads one 32-bit item (offset 0, length 1) of the root window's _NET_ACTIVE_WINDOW property.
  auto cookie = xcb_get_property(x.connection, 0, x.root, active, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(x.connection, cookie, nullptr);
  if (!reply) return std::nullopt;
  std::optional<std::uint64_t> window;
  // A property that does not hold one window id, or holds a zero id, yields nullopt.
  if (reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    const xcb_window_t value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    if (value != XCB_WINDOW_NONE) window = value;
  }
  std::free(reply);
  return window;
}

bool X11ActiveWindow::activate(std::uint64_t window) {
  const Connection x = qt_connection();
  // X window ids are 32-bit, so larger values cannot name a window.
  if (!x.connection || window == 0 || window > 0xffffffffu) return false;
  const auto target = static_cast<xcb_window_t>(window);
  // A window that has gone away cannot be brought back; say so.
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(x.connection, xcb_get_window_attributes(x.connection, target), nullptr);
  if (!attributes) return false;
  std::free(attributes);
  const xcb_atom_t active = atom(x.connection, "_NET_ACTIVE_WINDOW");
  if (active == XCB_ATOM_NONE) return false;

  // The window manager's own switch request. Source 2 ("pager") marks it as
  // the user's choice, which focus-stealing prevention lets through.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = target;
  message.type = active;
  message.data.data32[0] = 2;
  message.data.data32[1] = XCB_CURRENT_TIME;
  message.data.data32[2] = 0;
  // Sent to the root with the substructure masks so that the window manager, which selects them
  // there, receives it. The flush pushes out the buffered request, since no reply follows.
  xcb_send_event(x.connection, 0, x.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(x.connection);
  return true;
}

}  // namespace lirra::platform::x11
