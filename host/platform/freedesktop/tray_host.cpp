/*
 * Asks the session bus whether any program owns the StatusNotifierWatcher name.
 */
#include "platform/tray_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace lirra::platform {

bool tray_host_present() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const auto reply = bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
  // A failed query counts as no tray host.
  return reply.isValid() && reply.value();
}

}  // namespace lirra::platform
