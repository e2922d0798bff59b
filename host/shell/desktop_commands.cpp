/*
 * Builds the desktop_report handler: it reads the saved hotkey, whether the shortcut is held and
 * whether a system tray exists, then reports them with the platform session.
 */
#include "shell/desktop_commands.h"

#include <QSystemTrayIcon>

#include "core/desktop_report.h"

namespace lirra {

CommandHandler desktop_report_handler(platform::Platform& platform, State& state) {
  return [&platform, &state](const CommandCall&) {
    DesktopLive live;
    live.hotkey = state.prefs.get().hotkey;
    live.shortcut_held = state.shortcut.get().held;
    live.tray_shown = QSystemTrayIcon::isSystemTrayAvailable();
    return CommandResult::ok(desktop_report(platform.session, live));
  };
}

}  // namespace lirra
