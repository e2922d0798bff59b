#include "platform/x11/portal_appearance.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "core/color_scheme.h"

namespace lirra::platform::x11 {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers the value wrapped in one variant more than the signal does.
std::uint32_t unwrap(QVariant value) {
  while (value.canConvert<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  bool ok = false;
  const auto number = value.toUInt(&ok);
  return ok ? number : 0;
}

}  // namespace

PortalAppearance::PortalAppearance() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Qt finds the slot's parameter types by name, and QDBusVariant has no name
  // until it is registered: without this the connection silently fails and
  // the page would never hear that the user switched the desktop's scheme.
  qRegisterMetaType<QDBusVariant>();
  if (!bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                   SLOT(setting_changed(QString, QString, QDBusVariant)))) {
    qWarning("lirra: cannot follow the desktop's colour scheme (%s)", qPrintable(bus.lastError().message()));
  }
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << kGroup << kKey;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) store(unwrap(reply.arguments().first()));
    call->deleteLater();
  });
}

std::optional<std::string> PortalAppearance::color_scheme() const { return color_scheme_name(value_.load()); }

void PortalAppearance::set_on_change(std::function<void()> handler) { on_change_ = std::move(handler); }

void PortalAppearance::setting_changed(const QString& group, const QString& key, const QDBusVariant& value) {
  if (group == kGroup && key == kKey) store(unwrap(value.variant()));
}

void PortalAppearance::store(std::uint32_t value) {
  if (value_.exchange(value) == value) return;
  if (on_change_) on_change_();
}

}  // namespace lirra::platform::x11
