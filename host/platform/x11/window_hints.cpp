// Qt before Xlib: Xlib's macros (Bool, Status) break Qt's headers otherwise.
#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

void X11WindowHints::skip_taskbar(std::uint64_t native_window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return;
  const Window window = static_cast<Window>(native_window);
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom skip_taskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
  const Atom skip_pager = XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
  // Mapped windows are changed through a client message to the window
  // manager; the property covers windows not yet mapped.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
  event.xclient.data.l[1] = static_cast<long>(skip_taskbar);
  event.xclient.data.l[2] = static_cast<long>(skip_pager);
  event.xclient.data.l[3] = 1;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace lirra::platform::x11
