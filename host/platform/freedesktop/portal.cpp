/*
 * Reaches the desktop portal on the session bus: reading an interface's version property, and
 * sending calls whose answer arrives later as a Response signal on a request object. Each call
 * gets a PortalResponse waiter, parented to the caller's context, that runs `done` once, whichever
 * comes first: the Response, a call error or the timeout. The blocking form spins a local event
 * loop over the same path.
 */
#include "platform/freedesktop/portal.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <atomic>

namespace lirra::platform::freedesktop {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString next_token() {
  // Atomic so that calls from several threads never share a token; tokens run "lirra1", "lirra2"
  // and so on.
  static std::atomic<unsigned> counter{0};
  return QStringLiteral("lirra%1").arg(++counter);
}

}  // namespace

std::uint32_t portal_interface_version(const QString& interface, int timeout_ms) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 0;
  QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << interface << QStringLiteral("version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, timeout_ms);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  QVariant value = reply.arguments().first();
  while (value.canConvert<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  return value.toUInt();
}

void PortalResponse::finish(PortalAnswer answer, const QVariantMap& results) {
  // Every later trigger returns here. `done_` is cleared before it runs, so a re-entrant finish
  // does nothing, and deleteLater keeps the waiter alive while its own slot or lambda is still
  // running.
  if (!done_) return;
  auto done = std::move(done_);
  done_ = nullptr;
  deleteLater();
  done(answer, results);
}

void PortalResponse::response(uint code, const QVariantMap& results) { finish(portal_answer(code), results); }

void portal_request(QDBusConnection bus, QDBusMessage call, QVariantMap options, QObject* context, int timeout_ms,
                    PortalDone done) {
  const QString token = next_token();
  const QString path = QString::fromStdString(portal_request_path(bus.baseService().toStdString(), token.toStdString()));
  // Parented to `context`: if the context goes first, the waiter, its watcher and its timer go
  // with it and `done` never runs.
  auto* waiter = new PortalResponse(context, std::move(done));
  // Listening starts before the call, so that a quick answer is not missed.
  if (!bus.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), waiter,
                   SLOT(response(uint, QVariantMap)))) {
    waiter->finish(PortalAnswer::Failed, {});
    return;
  }
  // The bus forgets the connection itself once the waiter is gone.
  options.insert(QStringLiteral("handle_token"), token);
  call << options;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeout_ms), waiter);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, waiter, [waiter](QDBusPendingCallWatcher* w) {
    // A successful reply only means the request object exists; the answer itself comes through
    // Response.
    if (w->isError()) waiter->finish(PortalAnswer::Failed, {});
    w->deleteLater();
  });
  QTimer::singleShot(timeout_ms, waiter, [waiter] { waiter->finish(PortalAnswer::Failed, {}); });
}

PortalAnswer portal_request_blocking(QDBusConnection bus, QDBusMessage call, QVariantMap options, int timeout_ms,
                                     QVariantMap* results) {
  QEventLoop loop;
  PortalAnswer answer = PortalAnswer::Failed;
  bool finished = false;
  portal_request(bus, std::move(call), std::move(options), &loop, timeout_ms,
                 [&](PortalAnswer a, const QVariantMap& r) {
                   answer = a;
                   if (results) *results = r;
                   finished = true;
                   loop.quit();
                 });
  // `done` may already have run inside portal_request, when connecting failed; a quit before exec
  // would not end the loop.
  if (!finished) loop.exec();
  return answer;
}

QString session_handle_of(const QVariantMap& results) {
  const QVariant value = results.value(QStringLiteral("session_handle"));
  if (value.canConvert<QDBusObjectPath>()) {
    const QString path = qvariant_cast<QDBusObjectPath>(value).path();
    if (!path.isEmpty()) return path;
  }
  // Falls back to the string form, which is empty when the key is absent.
  return value.toString();
}

}  // namespace lirra::platform::freedesktop
