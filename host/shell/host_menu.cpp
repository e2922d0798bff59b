#include "shell/host_menu.h"

#include <QTimer>

#include "core/prefs_commands.h"
#include "shell/tray.h"

namespace lirra {

HostMenu::HostMenu(platform::TrayHost* tray_host, platform::LoginItem* login_item, EventSink& events,
                   Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), tray_host_(tray_host), login_item_(login_item), events_(events) {
  dispatcher.set_handler(command::host_menu, [this](const CommandCall&) { return CommandResult::ok(describe()); });
  dispatcher.set_handler(command::host_menu_choose, [this](const CommandCall& call) {
    const std::string id = call.args["id"].get<std::string>();
    if (!tray_ || id == "open" || !tray_->offers(id)) return CommandResult::error("Lirra can't do that here");
    // Chosen once the answer is on its way: "Quit Lirra" ends the program.
    QTimer::singleShot(0, this, [this, id] {
      if (tray_) tray_->choose(id);
    });
    return CommandResult::ok();
  });
  if (tray_host_) {
    tray_host_->set_on_change([this] {
      tell();
      if (on_tray_change) on_tray_change();
    });
  }
}

void HostMenu::attach(Tray* tray, std::string updates) {
  tray_ = tray;
  updates_ = std::move(updates);
  connect(tray_, &Tray::changed, this, &HostMenu::tell);
}

bool HostMenu::tray_shown() const { return !tray_host_ || tray_host_->available(); }

Json HostMenu::describe() const {
  Json entries = Json::array();
  if (tray_) {
    for (Json& entry : tray_->describe()) {
      // Start at Login may have been switched in Settings since the tray's
      // check mark was set: the window's menu shows what the login item says.
      if (entry.value("id", "") == "login") entry["checked"] = login_item_enabled(login_item_);
      if (entry.value("visible", true) == false || entry.value("id", "") == "open") continue;
      const bool separator = entry.value("kind", "") == "separator";
      // No separator first, none doubled.
      if (separator && (entries.empty() || entries.back().value("kind", "") == "separator")) continue;
      entry.erase("visible");
      entries.push_back(std::move(entry));
    }
    if (!entries.empty() && entries.back().value("kind", "") == "separator") entries.erase(entries.end() - 1);
  }
  return Json{{"tray", tray_shown()}, {"entries", std::move(entries)}, {"updates", updates_}};
}

void HostMenu::tell() { events_.send(kEventHostMenu, describe(), std::string(kMainLabel)); }

}  // namespace lirra
