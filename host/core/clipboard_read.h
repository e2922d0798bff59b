#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "platform/clipboard.h"
#include "platform/image_codec.h"

namespace lirra {

// The clipboard's picture as PNG bytes: "image/png" when offered, else the
// first other picture format the codec reads, re-encoded. Nothing when no
// picture is offered, it cannot be read, or its PNG is larger than a clip may
// be.
std::optional<std::vector<std::uint8_t>> clipboard_picture_png(platform::Clipboard& clipboard,
                                                               const platform::ImageCodec& codec,
                                                               const std::vector<std::string>& formats);

// clipboard_read: what the clipboard holds now, for the page's own "Paste"
// buttons (the embedded web engine does not let pages read the clipboard).
// Answers {text, png}: the Unicode text and the picture as base64 PNG, each
// null when absent. A clipboard that cannot be read at all answers
// "Lirra couldn't read the clipboard".
CommandResult read_clipboard(platform::Clipboard* clipboard, const platform::ImageCodec* codec);

}  // namespace lirra
