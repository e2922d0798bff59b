#pragma once
#include "core/commands.h"
#include "core/state.h"
#include "platform/platform.h"

namespace lirra {

class Host;

// The pick_paste command on this host: its worker thread hides Quick Pick
// through the UI thread and waits for that, then pastes.
CommandHandler pick_paste_handler(Host& host, platform::Platform& platform, State& state);

// The clipboard_write command: the page's copies, written by the host so that
// it knows them as its own.
CommandHandler clipboard_write_handler(platform::Platform& platform, State& state);

}  // namespace lirra
