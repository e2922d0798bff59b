#pragma once
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform/global_shortcut.h"

namespace lirra::platform::freedesktop {

// The desktop portal's GlobalShortcuts: the desktop holds the shortcut and
// tells the program when it is pressed. The session token is always the same,
// so that a binding the user changes in the desktop's settings is the one
// found again after a restart (KDE keeps bindings per session token).
//
// The session lasts for the program's run; giving the shortcut back mutes it.
// KDE Plasma 5.27 registers only the shortcuts given with CreateSession
// (its BindShortcuts just opens System Settings), so the Quick Pick shortcut
// and its preferred keys travel there.
class PortalGlobalShortcut final : public QObject, public GlobalShortcut {
  Q_OBJECT
 public:
  // The id the desktop knows the Quick Pick shortcut by.
  static constexpr const char* kShortcutId = "quick-pick";
  static constexpr const char* kSessionToken = "lirra";

  // Made on the UI thread; presses arrive there.
  PortalGlobalShortcut();
  ~PortalGlobalShortcut() override;

  // Whether the session bus has a portal with a GlobalShortcuts backend (KDE
  // Plasma, GNOME 48 and later; not GNOME 43 or the wlroots portal). The
  // backend falls back to other ways when it has none.
  static bool available();

  bool register_shortcut(const Accelerator& accelerator) override;
  void unregister_all() override;
  void set_on_press(std::function<void()> on_press) override;

 public slots:
  void activated(const QDBusMessage& message);

 private:
  QString session_;  // the open session's handle, empty when none
  bool listening_ = false;
  bool muted_ = false;  // given back: presses are not passed on
  std::function<void()> on_press_;
};

}  // namespace lirra::platform::freedesktop
