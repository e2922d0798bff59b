#pragma once
#include <QObject>
#include <QTimer>

#include "platform/tray_host.h"

class QDBusServiceWatcher;

namespace lirra::platform::x11 {

// A tray exists when Qt finds an XEmbed tray (the _NET_SYSTEM_TRAY selection)
// or a StatusNotifierItem watcher owns its name on the session bus. The bus
// name is watched; Qt's answer has no signal, so it is asked again now and
// then (a cheap question answered from Qt's own tracking).
class DesktopTrayHost final : public QObject, public TrayHost {
  Q_OBJECT
 public:
  DesktopTrayHost();
  bool available() const override { return available_; }
  void set_on_change(std::function<void()> handler) override;

 private:
  void recheck();

  QDBusServiceWatcher* watcher_ = nullptr;
  QTimer poll_;
  bool watcher_owned_ = false;
  bool available_ = false;
  std::function<void()> on_change_;
};

}  // namespace lirra::platform::x11
