#pragma once
#include "core/commands.h"
#include "core/state.h"
#include "platform/platform.h"

namespace lirra {

// desktop_report: what this desktop offers and which way Lirra goes for each
// capability (Diagnostics › This Desktop, Settings' shortcut line).
CommandHandler desktop_report_handler(platform::Platform& platform, State& state);

}  // namespace lirra
