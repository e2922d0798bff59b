#pragma once
#include <QObject>
#include <functional>
#include <string>

#include "core/commands.h"
#include "core/events.h"
#include "core/json.h"
#include "platform/login_item.h"
#include "platform/tray_host.h"

namespace lirra {

class Tray;

// What the tray menu offers, for a desktop without a tray: the main window
// shows the same entries in its own menu and chooses them through the same
// actions. The page asks with `host_menu`, chooses with `host_menu_choose`,
// and hears `lirra://host-menu` whenever an entry or the tray's presence
// changes.
class HostMenu : public QObject {
  Q_OBJECT
 public:
  HostMenu(platform::TrayHost* tray_host, platform::LoginItem* login_item, EventSink& events, Dispatcher& dispatcher,
           QObject* parent = nullptr);

  // From the set-up step, once the tray exists. `updates` says where this
  // copy's updates come from: "self" (its own update item), "package" (the
  // system's package manager) or "none" (wherever the copy came from).
  void attach(Tray* tray, std::string updates);
  // A tray shows the program's icon, so its menu is within reach.
  bool tray_shown() const;
  // {tray, entries, updates}: whether a tray exists, and the tray menu's entries that
  // are offered, without "Open Lirra" (the window is open already).
  Json describe() const;

  // Runs when a tray appears or goes away.
  std::function<void()> on_tray_change;

 private:
  void tell();

  platform::TrayHost* tray_host_;
  platform::LoginItem* login_item_;
  EventSink& events_;
  Tray* tray_ = nullptr;
  std::string updates_ = "none";
};

}  // namespace lirra
