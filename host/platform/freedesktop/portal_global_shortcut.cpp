#include "platform/freedesktop/portal_global_shortcut.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>

#include "core/desktop_shortcuts.h"
#include "platform/freedesktop/portal.h"

namespace {

// One shortcut as the portal takes it: its id and its properties.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
  out.beginStructure();
  out << shortcut.id << shortcut.properties;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.properties;
  in.endStructure();
  return in;
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace lirra::platform::freedesktop {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The portal's own dialogs can wait on the user; KDE answers at once.
constexpr int kRequestTimeout = 60'000;

}  // namespace

PortalGlobalShortcut::PortalGlobalShortcut() {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalShortcut::~PortalGlobalShortcut() {
  if (session_.isEmpty()) return;
  QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                                     QStringLiteral("Close"));
  QDBusConnection::sessionBus().call(close, QDBus::Block, 2000);
}

bool PortalGlobalShortcut::available() { return portal_interface_version(kInterface) >= 1; }

bool PortalGlobalShortcut::register_shortcut(const Accelerator& accelerator) {
  const auto trigger = portal_trigger(accelerator);
  if (!trigger) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  if (!listening_) {
    listening_ = bus.connect(kPortalService, kPortalPath, kInterface, QStringLiteral("Activated"), this,
                             SLOT(activated(QDBusMessage)));
    if (!listening_) {
      qWarning("lirra: cannot follow the desktop's shortcut presses (%s)", qPrintable(bus.lastError().message()));
      return false;
    }
  }
  muted_ = false;
  // One session serves the whole run: on the portal the desktop owns the
  // keys (the user changes them in its settings), and a session closed and
  // made again under the same token in one run no longer hears presses on
  // KDE 5.27.
  if (!session_.isEmpty()) return true;
  QVariantMap properties{{QStringLiteral("description"), QStringLiteral("Open Quick Pick")},
                         {QStringLiteral("preferred_trigger"), QString::fromStdString(*trigger)}};
  QList<PortalShortcut> shortcuts{{QString::fromLatin1(kShortcutId), properties}};
  QVariantMap options{{QStringLiteral("session_handle_token"), QString::fromLatin1(kSessionToken)},
                      {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
  // The session's path is known before the answer: presses that come early
  // are already recognised as this session's.
  session_ = QString::fromStdString(portal_session_path(bus.baseService().toStdString(), kSessionToken));
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface, QStringLiteral("CreateSession"));
  portal_request(bus, call, options, this, kRequestTimeout, [this](PortalAnswer answer, const QVariantMap& results) {
    if (answer != PortalAnswer::Granted) {
      session_.clear();
      return;
    }
    if (const QString handle = session_handle_of(results); !handle.isEmpty()) session_ = handle;
  });
  return true;
}

void PortalGlobalShortcut::unregister_all() { muted_ = true; }

void PortalGlobalShortcut::set_on_press(std::function<void()> on_press) { on_press_ = std::move(on_press); }

void PortalGlobalShortcut::activated(const QDBusMessage& message) {
  // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
  const QVariantList args = message.arguments();
  if (args.size() < 2 || session_.isEmpty() || muted_) return;
  const QString session = qvariant_cast<QDBusObjectPath>(args.at(0)).path();
  if (session != session_ || args.at(1).toString() != QLatin1String(kShortcutId)) return;
  if (on_press_) on_press_();
}

}  // namespace lirra::platform::freedesktop
