#pragma once
#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

#include "platform/key_injector.h"

namespace lirra::platform::freedesktop {

class RemoteDesktopSession;

// Types the paste shortcut through the desktop portal's RemoteDesktop (KDE
// Plasma, GNOME). One session with a keyboard is kept for the program's life:
// Debian 12's portal (version 1) cannot restore sessions, so GNOME asks the
// user once per session and KDE shows a notification once.
//
// The session lives on a thread of its own. The caller (the paste task, on a
// worker) waits for the keys to go out; the UI thread never does, so the
// program goes on serving the clipboard data the target application asks for
// as the keys arrive.
class PortalKeyInjector final : public KeyInjector {
 public:
  PortalKeyInjector();
  ~PortalKeyInjector() override;

  // Whether the session bus has a portal with a RemoteDesktop backend.
  static bool available();

  bool type_paste_shortcut() override;

 private:
  QThread thread_;
  RemoteDesktopSession* session_ = nullptr;  // lives on thread_
};

// The portal session itself; every member runs on the injector's thread.
class RemoteDesktopSession : public QObject {
  Q_OBJECT
 public:
  bool type_paste_shortcut();

 public slots:
  void closed(const QVariantMap& details);

 private:
  bool ensure_started();
  QString handle_;  // empty until a session with a keyboard runs
};

}  // namespace lirra::platform::freedesktop
