#pragma once
// The freedesktop desktop portal (xdg-desktop-portal) on the session bus:
// what the Linux backends share to reach it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>

#include "core/portal_request.h"

namespace lirra::platform::freedesktop {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The version of a portal interface, 0 when the portal or a backend for
// that interface is missing (the portal then leaves the interface out). It
// may start the portal, so it waits up to `timeout_ms`.
std::uint32_t portal_interface_version(const QString& interface, int timeout_ms = 5000);

// A method call to the portal that is answered later through a Request
// object. `options` is the call's last argument; the handle token is added
// here. `done` runs once, on the thread of `context`, with the answer, or
// with Failed when the call is refused or no answer comes within
// `timeout_ms`.
using PortalDone = std::function<void(PortalAnswer, const QVariantMap& results)>;
void portal_request(QDBusConnection bus, QDBusMessage call, QVariantMap options, QObject* context, int timeout_ms,
                    PortalDone done);

// The same, waited for: runs a local event loop on the calling thread until
// the answer comes. Only for a thread of the portal's own, never the UI thread.
PortalAnswer portal_request_blocking(QDBusConnection bus, QDBusMessage call, QVariantMap options, int timeout_ms,
                                     QVariantMap* results);

// The session handle a portal's CreateSession answered, whichever D-Bus type
// the portal used for it.
QString session_handle_of(const QVariantMap& results);

// Waits for one Response signal on one request object.
class PortalResponse : public QObject {
  Q_OBJECT
 public:
  PortalResponse(QObject* parent, PortalDone done) : QObject(parent), done_(std::move(done)) {}
  void finish(PortalAnswer answer, const QVariantMap& results);

 public slots:
  void response(uint code, const QVariantMap& results);

 private:
  PortalDone done_;
};

}  // namespace lirra::platform::freedesktop
