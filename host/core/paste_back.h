#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/commands.h"
#include "core/state.h"
#include "platform/active_window.h"
#include "platform/clipboard.h"
#include "platform/image_codec.h"
#include "platform/key_injector.h"

namespace lirra {

inline constexpr const char* kClipboardFailure = "Lirra couldn't use the clipboard";
inline constexpr const char* kDefaultPasteName = "lirra.png";
// Gives the window manager time to bring the target to the front before the
// keystroke.
inline constexpr std::chrono::milliseconds kPasteActivationDelay{150};

// What pick_paste works with. `hide_pick` hides the Quick Pick window and
// returns once it is hidden; `wait` blocks the calling worker thread.
struct PasteServices {
  platform::Clipboard& clipboard;
  const platform::ImageCodec& codec;
  platform::ActiveWindow* windows = nullptr;
  platform::KeyInjector* keys = nullptr;
  // A new private folder for this one paste (see core/paste_folder.h);
  // nothing when none can be made.
  std::function<std::optional<std::filesystem::path>()> fresh_folder;
  std::function<void()> hide_pick;
  std::function<void(std::chrono::milliseconds)> wait;
  // Where a window must have the keyboard to set the clipboard, or where
  // nothing can type the keystroke, the content is placed while Quick Pick
  // still has it, and Quick Pick hides afterwards (or, with nothing to type
  // the keystroke, stays to say "Copied — press Ctrl+V").
  bool place_before_hiding = false;
};

// The file a pasted picture is written to: the paste's own folder and the
// name cleaned like a received file's, so that no name the page gives can
// point outside that folder.
std::filesystem::path paste_file_path(const std::filesystem::path& folder, const std::optional<std::string>& name);

// pick_paste {text?, base64?, name?}: places the text or picture on the
// clipboard, marks that change as the program's own, brings the remembered
// target window to the front and types Ctrl+V. Answers true when the four
// key events were sent, false when no target is remembered, nothing can type
// (Quick Pick then stays open for the page to say so) or fewer were sent; clipboard failures answer "Lirra couldn't use the clipboard" and bad
// base64 the decoder's own description.
CommandResult pick_paste(const Json& args, State& state, PasteServices& services);

// clipboard_write {text?, base64?, name?}: the page's Copy buttons. Places the
// text or picture like pick_paste and marks the change as the program's own,
// so that the clip watcher never brings the copy back as a new clip; types
// nothing. Answers null, or the failure's text.
CommandResult copy_to_clipboard(const Json& args, State& state, PasteServices& services);

}  // namespace lirra
