#include "shell/paste_command.h"

#include <QGuiApplication>
#include <QThread>

#include <thread>

#include "core/paste_back.h"
#include "core/paste_folder.h"
#include "shell/host.h"

namespace lirra {

namespace {

std::optional<std::filesystem::path> fresh_paste_folder(platform::Platform& platform) {
  if (!platform.folders || !platform.private_folders) return std::nullopt;
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return new_paste_folder(*platform.folders, *platform.private_folders, now.count());
}

// Polls from a worker until no window of the program has the keyboard, for
// at most a second: a compositor that keeps it gets the keystroke anyway.
void wait_until_unfocused(Host& host) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < give_up) {
    bool focused = true;
    QMetaObject::invokeMethod(
        &host, [&focused] { focused = QGuiApplication::focusWindow() != nullptr; }, Qt::BlockingQueuedConnection);
    if (!focused) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

CommandHandler clipboard_write_handler(platform::Platform& platform, State& state) {
  return [&platform, &state](const CommandCall& call) {
    if (!platform.clipboard || !platform.image_codec) return CommandResult::error(kClipboardFailure);
    PasteServices services{*platform.clipboard, *platform.image_codec, nullptr, nullptr,
                           [&platform] { return fresh_paste_folder(platform); }, nullptr, nullptr};
    return copy_to_clipboard(call.args, state, services);
  };
}

CommandHandler pick_paste_handler(Host& host, platform::Platform& platform, State& state) {
  return [&host, &platform, &state](const CommandCall& call) {
    // Quick Pick hides first in every case, even when nothing can be pasted.
    const bool wayland = platform.session.session == "wayland";
    auto hide_pick = [&host, wayland] {
      if (QThread::currentThread() == host.thread()) {
        host.hide_pick();
        return;
      }
      QMetaObject::invokeMethod(&host, [&host] { host.hide_pick(); }, Qt::BlockingQueuedConnection);
      // On Wayland the compositor hands the keyboard back to the window the
      // user came from; the keystroke waits until Lirra has let go of it.
      if (wayland) wait_until_unfocused(host);
    };
    if (!platform.clipboard || !platform.image_codec) {
      hide_pick();
      return CommandResult::error(kClipboardFailure);
    }
    PasteServices services{*platform.clipboard,
                           *platform.image_codec,
                           platform.active_window.get(),
                           platform.key_injector.get(),
                           [&platform] { return fresh_paste_folder(platform); },
                           hide_pick,
                           [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
                           // Setting the clipboard may need Quick Pick's focus there.
                           wayland};
    return pick_paste(call.args, state, services);
  };
}

}  // namespace lirra
