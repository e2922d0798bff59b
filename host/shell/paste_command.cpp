#include "shell/paste_command.h"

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
    auto hide_pick = [&host] {
      if (QThread::currentThread() == host.thread()) host.hide_pick();
      else QMetaObject::invokeMethod(&host, [&host] { host.hide_pick(); }, Qt::BlockingQueuedConnection);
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
                           [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }};
    return pick_paste(call.args, state, services);
  };
}

}  // namespace lirra
