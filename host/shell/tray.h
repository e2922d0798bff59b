#pragma once
#include <QObject>
#include <QPointer>
#include <QIcon>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/json.h"
#include "core/state.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace lirra {

// The program icon in its two sizes, for the windows and the tray.
QIcon program_icon();

// What the tray's entries do, by menu id.
struct TrayActions {
  std::function<void()> open;
  std::function<void()> pick;
  std::function<void()> pause;
  std::function<void()> login;
  std::function<void()> update;
  std::function<void()> quit;
};

// The tray icon and its menu, built from the menu model. A left click opens
// the main window; the menu opens on a right click only. On a desktop with no
// tray the icon simply does not appear (and appears once a tray starts).
class Tray : public QObject {
  Q_OBJECT
 public:
  Tray(TrayActions actions, bool paused, bool start_at_login, QObject* parent = nullptr);
  ~Tray() override;

  // Handles that other parts of the program keep in State.
  std::shared_ptr<TrayCheckItem> pause_item() const;
  std::shared_ptr<TrayTextItem> update_item() const;
  void set_login_checked(bool checked);
  void set_update_item_visible(bool visible);
  // Whether the menu offers the entry `id` now (it exists and is shown).
  bool offers(const std::string& id) const;
  // Chooses an entry as a click in the menu would.
  void choose(const std::string& id);

  // The menu as it stands: id, text, kind and check state of each entry, read
  // from the real menu (for the test probe).
  Json describe() const;
  bool menu_open() const { return menu_open_; }
  // Whether the icon shows capture as paused.
  bool shows_paused() const { return paused_; }
  std::function<void()> on_menu_changed;  // the menu opened or closed, or an entry changed

 signals:
  void changed();  // the same moments as on_menu_changed

 private:
  void tell_changed();
  QAction* action(const char* id) const;
  void show_paused(bool paused);

  TrayActions actions_;
  QMenu* menu_;
  QSystemTrayIcon* icon_;
  std::map<std::string, QPointer<QAction>> items_;
  bool menu_open_ = false;
  bool paused_ = false;
};

}  // namespace lirra
