/*
 * The notify command, registered in the constructor, sends notes to the desktop's notifications
 * while the main window is hidden. A click on a note shows the window and sends an event naming a
 * checked place. tell_still_running speaks once per run, through a message box when there are no
 * notifications. shortcut_words rewrites accelerator names for display.
 */
#include "shell/desktop_notes.h"

#include <QMessageBox>
#include <array>
#include <utility>

#include "app_config.h"
#include "shell/tray.h"

namespace lirra {

namespace {
// The places a note may open; anything else opens the window as it is.
constexpr std::array<const char*, 5> kPlaces{"clips", "files", "sync", "update", "main"};
}  // namespace

// Splits at each plus and renames the three control spellings. Example: "CmdOrCtrl+Shift+V" gives
// CmdOrCtrl, Shift and V, and yields "Ctrl+Shift+V"; an empty accelerator yields an empty string.
std::string shortcut_words(const std::string& accelerator) {
  std::string words;
  std::size_t start = 0;
  while (start <= accelerator.size()) {
    const std::size_t plus = accelerator.find('+', start);
    std::string part = accelerator.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (part == "CommandOrControl" || part == "CmdOrCtrl" || part == "Control") part = "Ctrl";
    if (!words.empty()) words += '+';
    words += part;
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return words;
}

DesktopNotes::DesktopNotes(platform::DesktopNotifications* notifications, EventSink& events, Dispatcher& dispatcher,
                           std::function<bool()> main_shown, std::function<void()> show_main, QObject* parent)
    : QObject(parent),
      notifications_(notifications),
      events_(events),
      main_shown_(std::move(main_shown)),
      show_main_(std::move(show_main)) {
  dispatcher.set_handler(command::notify, [this](const CommandCall& call) {
    // False tells the page to show the note itself, either because there are no notifications or
    // because the main window is showing.
    if (!notifications_ || main_shown_()) return CommandResult::ok(false);
    std::string place = call.args["place"].get<std::string>();
    bool known = false;
    for (const char* each : kPlaces) known = known || place == each;
    // An unknown place becomes main, so the click event carries only a listed place.
    if (!known) place = "main";
    notifications_->notify(
        config::kProductName, call.args["text"].get<std::string>(),
        [this, place] {
          show_main_();
          events_.send(kEventNotificationOpen, Json{{"place", place}}, std::string(kMainLabel));
        },
        nullptr);
    return CommandResult::ok(true);
  });
}

void DesktopNotes::tell_still_running(const std::optional<std::string>& shortcut) {
  if (told_still_running_) return;
  told_still_running_ = true;
  const std::string title = "Lirra is still running";
  std::string body;
  if (shortcut) body = "Press " + shortcut_words(*shortcut) + " to pick a reply or clip. ";
  body += "To open this window again, start Lirra from the application menu.";
  // Without notifications on the desktop, a small window says it instead.
  auto dialog = [title, body] {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(body),
                                QMessageBox::Ok);
    box->setWindowIcon(program_icon());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  };
  // With no notifications the box shows at once; otherwise it goes to notify as the fourth
  // argument, and a click on the note shows the main window.
  if (!notifications_) return dialog();
  notifications_->notify(title, body, show_main_, dialog);
}

}  // namespace lirra
