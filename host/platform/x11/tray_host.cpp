/*
 * Decides whether a system tray exists and tells one handler when that answer flips. A tray counts
 * as present when a StatusNotifierItem watcher owns its name on the session bus or Qt reports an
 * XEmbed tray. A bus service watcher keeps watcher_owned_ current, while a three-second timer asks
 * Qt again. Both paths end in recheck, which compares against available_.
 */
#include "platform/x11/tray_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>

namespace lirra::platform::x11 {

namespace {
const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
// How often Qt's own answer is asked again: a panel started after the
// program is noticed within this time.
constexpr int kPollMs = 3000;
}  // namespace

DesktopTrayHost::DesktopTrayHost() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus no watcher is made, and only Qt's answer and the timer decide.
  if (bus.isConnected()) {
    watcher_ = new QDBusServiceWatcher(kWatcherName, bus,
                                       QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                       this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
      watcher_owned_ = true;
      recheck();
    });
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
      watcher_owned_ = false;
      recheck();
    });
    if (QDBusConnectionInterface* names = bus.interface()) watcher_owned_ = names->isServiceRegistered(kWatcherName);
  }
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &DesktopTrayHost::recheck);
  poll_.start();
  available_ = watcher_owned_ || QSystemTrayIcon::isSystemTrayAvailable();
}

void DesktopTrayHost::set_on_change(std::function<void()> handler) { on_change_ = std::move(handler); }

void DesktopTrayHost::recheck() {
  const bool now = watcher_owned_ || QSystemTrayIcon::isSystemTrayAvailable();
  // The handler runs only on a flip, so timer ticks that repeat the same answer stay silent.
  if (now == available_) return;
  available_ = now;
  if (on_change_) on_change_();
}

}  // namespace lirra::platform::x11
