#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <algorithm>

#include "platform/freedesktop/portals.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/data_control_clipboard.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_platform.h"

namespace lirra::platform::wayland {

namespace {

// Wayland names no other program's windows. Hiding Quick Pick gives the
// keyboard back to the window that had it, so "the window in front" is the
// only target there is, and bringing it forward is the compositor's doing.
constexpr std::uint64_t kWindowInFront = 1;

class CompositorFront final : public ActiveWindow {
 public:
  std::optional<std::uint64_t> active() override { return kWindowInFront; }
  bool activate(std::uint64_t) override { return true; }
};

// The connection lives as long as the process: the clipboard and the
// keyboard made on it are held by the program's services until its end.
Connection& process_connection() {
  static Connection connection;
  return connection;
}

bool portal_has(const QString& interface) {
  // Introspecting an activatable portal would start it: only a running one
  // is asked, briefly.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
  if (!bus.interface()->isServiceRegistered(service).value()) return false;
  QDBusMessage ask = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                    QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                    QStringLiteral("Introspect"));
  QDBusReply<QString> reply = bus.call(ask, QDBus::Block, 1500);
  return reply.isValid() && reply.value().contains(QStringLiteral("\"") + interface + QStringLiteral("\""));
}

}  // namespace

Probe probe_globals(const std::vector<std::string>& interfaces) {
  auto has = [&](const char* name) { return std::find(interfaces.begin(), interfaces.end(), name) != interfaces.end(); };
  Probe probe;
  probe.connected = !interfaces.empty();
  probe.ext_data_control = has("ext_data_control_manager_v1");
  probe.wlr_data_control = has("zwlr_data_control_manager_v1");
  probe.virtual_keyboard = has("zwp_virtual_keyboard_manager_v1");
  probe.kde_fake_input = has("org_kde_kwin_fake_input");
  probe.xdg_activation = has("xdg_activation_v1");
  return probe;
}

void probe_session_bus(Probe& probe) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && bus.interface())
    probe.status_notifier_watcher =
        bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
  probe.portal_global_shortcuts = portal_has(QStringLiteral("org.freedesktop.portal.GlobalShortcuts"));
  probe.portal_remote_desktop = portal_has(QStringLiteral("org.freedesktop.portal.RemoteDesktop"));
}

Platform make_wayland_platform() {
  Platform platform;
  x11::add_desktop_services(platform);
  Connection& connection = process_connection();
  Probe probe = probe_globals(connection.interfaces());
  probe_session_bus(probe);

  SessionFacts& facts = platform.session;
  facts.session = "wayland";
  facts.ext_data_control = probe.ext_data_control;
  facts.wlr_data_control = probe.wlr_data_control;
  facts.virtual_keyboard = probe.virtual_keyboard;
  facts.kde_fake_input = probe.kde_fake_input;
  facts.xdg_activation = probe.xdg_activation;
  facts.portal_global_shortcuts = probe.portal_global_shortcuts;
  facts.portal_remote_desktop = probe.portal_remote_desktop;
  facts.status_notifier_watcher = probe.status_notifier_watcher;

  // Background capture: ext first (the standard one), wlr second.
  if (probe.ext_data_control) platform.clipboard = make_data_control_clipboard(connection, DataControl::Ext);
  if (platform.clipboard) facts.capture_mechanism = "ext-data-control";
  if (!platform.clipboard && probe.wlr_data_control) {
    platform.clipboard = make_data_control_clipboard(connection, DataControl::Wlr);
    if (platform.clipboard) facts.capture_mechanism = "wlr-data-control";
  }
  if (!platform.clipboard) {
    // Without data-control the toolkit's clipboard is all there is: it hears
    // of a copy when one of the program's windows gains the keyboard (the
    // main window, Quick Pick as it opens), and it can place content while
    // one has it.
    platform.clipboard = std::make_unique<x11::QtClipboard>();
    facts.capture_mechanism = "window-focus";
  }

  // Paste into other apps.
  if (probe.virtual_keyboard) platform.key_injector = make_virtual_keyboard(connection);
  if (platform.key_injector) facts.paste_mechanism = "virtual-keyboard";
  if (!platform.key_injector && probe.portal_remote_desktop) {
    // KDE and GNOME: the desktop portal types for the program (GNOME asks
    // once per session).
    platform.key_injector = freedesktop::make_portal_key_injector();
    if (platform.key_injector) facts.paste_mechanism = "remote-desktop";
  }

  // The shortcut: the portal's global shortcuts where the desktop has them;
  // otherwise a command the desktop runs (lirra --pick), bound by the user in
  // the desktop's own settings (GNOME's can be written for them).
  if (probe.portal_global_shortcuts) platform.global_shortcut = freedesktop::make_portal_global_shortcut();
  facts.shortcut_mechanism = platform.global_shortcut ? "portal" : "command";
  platform.desktop_keybindings = freedesktop::make_gnome_keybindings();

  platform.active_window = std::make_unique<CompositorFront>();
  connection.start();
  return platform;
}

}  // namespace lirra::platform::wayland
