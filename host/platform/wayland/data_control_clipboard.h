#pragma once
// The clipboard through a data-control protocol: the program sees every new
// selection and can read and set it without any window of its own having the
// keyboard focus. Two protocols of the same shape exist: ext (wayland-protocols)
// and wlr (older wlroots and KWin); `Protocol` names one of them.
#include <memory>

#include "platform/clipboard.h"
#include "platform/wayland/connection.h"

namespace lirra::platform::wayland {

enum class DataControl { Ext, Wlr };

// The clipboard on `connection` (before its event thread starts) through the
// given protocol; null when the compositor does not offer it.
std::unique_ptr<Clipboard> make_data_control_clipboard(Connection& connection, DataControl protocol);

}  // namespace lirra::platform::wayland
