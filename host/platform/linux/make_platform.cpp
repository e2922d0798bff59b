// One program for every Linux desktop: the backend follows the display system
// Qt connected to.
#include <QGuiApplication>

#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"

namespace lirra::platform {

Platform make_platform() {
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return wayland::make_wayland_platform();
  return x11::make_x11_platform();
}

}  // namespace lirra::platform
