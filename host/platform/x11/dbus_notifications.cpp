/*
 * Shows desktop notifications over the session bus and routes a click on one back to the caller.
 * notify sends Notify asynchronously; when the server answers with an id, the click handler is
 * stored under it. The ActionInvoked and NotificationClosed signals, subscribed in the
 * constructor, look that id up: the default action runs the handler and removes it, while a close
 * only removes it.
 */
#include "platform/x11/dbus_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace lirra::platform::x11 {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// -1: the notification server's own time-out.
constexpr int kServerTimeout = -1;
// How long the server may take to answer before the note counts as not shown.
constexpr int kCallTimeoutMs = 5000;
}  // namespace

DbusNotifications::DbusNotifications(QString app_name, QString icon, QString desktop_entry)
    : app_name_(std::move(app_name)), icon_(std::move(icon)), desktop_entry_(std::move(desktop_entry)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus no signal is subscribed; notify then reports each notification as
  // failed.
  if (!bus.isConnected()) return;
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(action_invoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
}

void DbusNotifications::notify(const std::string& title, const std::string& body, std::function<void()> on_open,
                               std::function<void()> on_failed) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    if (on_failed) on_failed();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), desktop_entry_);
  // Arguments follow Notify's order: app name, replaces id 0 for a new notification, icon,
  // summary, body, actions as key/label pairs, hints and the expiry.
  call << app_name_ << uint(0) << icon_ << QString::fromStdString(title) << QString::fromStdString(body)
       << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << kServerTimeout;
  // Asynchronous so that notify returns at once; the watcher, parented to this, delivers the
  // answer on the event loop.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, on_open = std::move(on_open), on_failed = std::move(on_failed)](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            QDBusPendingReply<uint> reply = *done;
            if (reply.isError()) {
              qWarning("lirra: the desktop shows no notifications (%s)", qPrintable(reply.error().message()));
              if (on_failed) on_failed();
              return;
            }
            // The returned id keys the click handler; on_failed is dropped once the note is shown.
            on_open_[reply.value()] = on_open;
          });
}

void DbusNotifications::action_invoked(uint id, const QString& action) {
  auto it = on_open_.find(id);
  if (it == on_open_.end() || action != QStringLiteral("default")) return;
  // Copied and erased before running, so the handler runs only once even if it reaches this object
  // again.
  auto run = it->second;
  on_open_.erase(it);
  if (run) run();
}

void DbusNotifications::closed(uint id, uint /*reason*/) { on_open_.erase(id); }

}  // namespace lirra::platform::x11
