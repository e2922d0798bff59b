/*
 * Types the paste shortcut by sending keycodes through the desktop portal's RemoteDesktop
 * interface from a dedicated thread. PortalKeyInjector owns a QThread and a RemoteDesktopSession
 * moved onto it. Its type_paste_shortcut queues the session's own type_paste_shortcut onto that
 * thread and blocks on a future for the answer. The session is opened lazily on the first paste
 * with CreateSession, SelectDevices for the keyboard and then Start. Its handle is kept until a
 * key event fails or the portal reports Closed, after which the next paste opens a fresh session.
 */
#include "platform/freedesktop/portal_key_injector.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <future>

#include "core/portal_request.h"
#include "platform/freedesktop/portal.h"

namespace lirra::platform::freedesktop {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// Quick answers: creating the session and choosing the devices.
constexpr int kQuickTimeout = 10'000;
// Starting may show the desktop's approval dialog (GNOME): the user reads it.
constexpr int kStartTimeout = 120'000;

QDBusMessage portal_call(const QString& method) {
  return QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface, method);
}

}  // namespace

PortalKeyInjector::PortalKeyInjector() {
  thread_.setObjectName(QStringLiteral("lirra-remote-desktop"));
  session_ = new RemoteDesktopSession;
  session_->moveToThread(&thread_);
  // Connecting finished to deleteLater frees the session on its own thread as that thread ends, so
  // the injector never deletes it directly.
  QObject::connect(&thread_, &QThread::finished, session_, &QObject::deleteLater);
  thread_.start();
}

// quit() followed by wait() returns only once the session thread has left its event loop.
PortalKeyInjector::~PortalKeyInjector() {
  thread_.quit();
  thread_.wait();
}

// Any reported RemoteDesktop interface version of 1 or higher counts as a usable backend.
bool PortalKeyInjector::available() { return portal_interface_version(kInterface) >= 1; }

bool PortalKeyInjector::type_paste_shortcut() {
  // Waiting on the session's own thread could never end.
  if (QThread::currentThread() == &thread_) return false;
  // The promise is shared so that the queued lambda's copy keeps it alive, and the caller blocks
  // on the future until the session thread sets the value.
  auto promise = std::make_shared<std::promise<bool>>();
  auto result = promise->get_future();
  RemoteDesktopSession* session = session_;
  // Queued, so the call runs on the session's thread in order after any earlier queued paste; if
  // it cannot be queued, nothing is sent and false comes back at once.
  if (!QMetaObject::invokeMethod(session, [session, promise] { promise->set_value(session->type_paste_shortcut()); },
                                 Qt::QueuedConnection))
    return false;
  return result.get();
}

// Returns at once while a handle is kept; otherwise runs three blocking portal requests in order,
// each of which must answer Granted, and stores the handle only after Start reports a keyboard.
bool RemoteDesktopSession::ensure_started() {
  if (!handle_.isEmpty()) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QVariantMap results;
  // A session closed by the desktop keeps its path for a while: each new one
  // has a token of its own.
  static int sessions = 0;
  // The first session is lirra_keys1 and the next lirra_keys2, counted across every
  // RemoteDesktopSession in the process.
  const QString token = QStringLiteral("lirra_keys%1").arg(++sessions);
  if (portal_request_blocking(bus, portal_call(QStringLiteral("CreateSession")),
                              {{QStringLiteral("session_handle_token"), token}}, kQuickTimeout, &results) !=
      PortalAnswer::Granted)
    return false;
  const QString handle = session_handle_of(results);
  if (handle.isEmpty()) return false;
  // From here on, a Closed signal for this session reaches closed(), which clears handle_ so the
  // next paste starts over.
  bus.connect(kPortalService, handle, kSessionInterface, QStringLiteral("Closed"), this, SLOT(closed(QVariantMap)));
  // Closes the half-made session with a two-second blocking call and drops the Closed
  // subscription, so a failed attempt leaves nothing open; it always yields false for the caller
  // to return.
  auto give_up = [&] {
    QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, handle, kSessionInterface, QStringLiteral("Close"));
    bus.call(close, QDBus::Block, 2000);
    bus.disconnect(kPortalService, handle, kSessionInterface, QStringLiteral("Closed"), this, SLOT(closed(QVariantMap)));
    return false;
  };
  QDBusMessage select = portal_call(QStringLiteral("SelectDevices"));
  select << QVariant::fromValue(QDBusObjectPath(handle));
  if (portal_request_blocking(bus, select, {{QStringLiteral("types"), kRemoteDesktopKeyboard}}, kQuickTimeout, nullptr) !=
      PortalAnswer::Granted)
    return give_up();
  QDBusMessage start = portal_call(QStringLiteral("Start"));
  // Start takes the session path and a parent window identifier, which is sent empty.
  start << QVariant::fromValue(QDBusObjectPath(handle)) << QString();
  if (portal_request_blocking(bus, start, {}, kStartTimeout, &results) != PortalAnswer::Granted) return give_up();
  // The granted devices come back under "devices"; when keyboard_granted rejects them, the session
  // is closed rather than kept.
  if (!keyboard_granted(results.value(QStringLiteral("devices")).toUInt())) return give_up();
  handle_ = handle;
  return true;
}

// Sends each entry of kPortalPasteKeys in order as one NotifyKeyboardKeycode call, with state 1
// for pressed and 0 for released, stopping at the first call without a normal reply.
bool RemoteDesktopSession::type_paste_shortcut() {
  if (!ensure_started()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  for (const PortalKeyEvent& key : kPortalPasteKeys) {
    QDBusMessage notify = portal_call(QStringLiteral("NotifyKeyboardKeycode"));
    notify << QVariant::fromValue(QDBusObjectPath(handle_)) << QVariantMap() << key.keycode
           << static_cast<uint>(key.pressed ? 1 : 0);
    const QDBusMessage reply = bus.call(notify, QDBus::Block, kQuickTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      // The session is gone or broken: the next paste starts a new one.
      handle_.clear();
      return false;
    }
  }
  return true;
}

// The desktop ended the session; an empty handle makes the next ensure_started open a new one.
void RemoteDesktopSession::closed(const QVariantMap&) { handle_.clear(); }

}  // namespace lirra::platform::freedesktop
