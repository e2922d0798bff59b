#pragma once
#include <cstdint>
#include <optional>

#include "core/json.h"
#include "core/state.h"
#include "platform/clipboard.h"
#include "platform/image_codec.h"

namespace lirra {

// The clipboard watcher's decisions, one change at a time. The thread that
// drives it (shell/clipboard_watcher) owns the timing: it calls poll() every
// 400 ms and, when poll() answers a change, waits 120 ms and calls take().
//
// Every change ends "seen" whatever happens to it: captured, passed over, or
// failed on the way. Nothing is reported.
class ClipWatch {
 public:
  ClipWatch(platform::Clipboard& clipboard, const platform::ImageCodec& codec, const State& state);

  // Takes the clipboard's current number as seen, so that whatever is on the
  // clipboard now is never captured.
  void begin();

  // A new change that needs reading, or nothing. Changes made while capture
  // is paused and the program's own pastes are taken as seen here; while the
  // program is writing, nothing is decided yet.
  std::optional<std::uint32_t> poll();

  // Reads change `sequence` and answers the lirra://clip payload for it, or
  // nothing when it is passed over. The change is seen afterwards.
  std::optional<Json> take(std::uint32_t sequence);

  std::uint32_t last_seen() const { return last_seen_; }

  // After take(): the length in characters of a text it passed over for
  // being longer than a clip may be, so that the user hears why the copy
  // never showed up. Nothing for every other outcome.
  std::optional<std::size_t> too_long() const { return too_long_; }

 private:
  struct Content {
    std::optional<std::string> text;
    std::string base64;
    std::string name;
  };
  bool is_private(const std::vector<std::string>& formats);
  std::optional<Content> read_content(const std::vector<std::string>& formats);
  std::optional<Content> read_bitmap(const std::vector<std::string>& formats);
  bool is_own_paste(std::uint32_t sequence) const;

  platform::Clipboard& clipboard_;
  const platform::ImageCodec& codec_;
  const State& state_;
  std::uint32_t last_seen_ = 0;
  std::uint64_t last_picture_hash_ = 0;
  std::optional<std::size_t> too_long_;
};

}  // namespace lirra
