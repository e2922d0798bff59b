#include "core/clip_watch.h"

#include <algorithm>
#include <cstring>

#include "core/base64.h"
#include "core/clip_rules.h"
#include "core/clipboard_read.h"

namespace lirra {

namespace {

bool offers(const std::vector<std::string>& formats, std::string_view name) {
  return std::find(formats.begin(), formats.end(), name) != formats.end();
}

}  // namespace

ClipWatch::ClipWatch(platform::Clipboard& clipboard, const platform::ImageCodec& codec, const State& state)
    : clipboard_(clipboard), codec_(codec), state_(state) {}

void ClipWatch::begin() {
  last_seen_ = clipboard_.sequence();
  last_picture_hash_ = 0;
}

bool ClipWatch::is_own_paste(std::uint32_t sequence) const {
  return state_.last_paste_seq.load(std::memory_order_relaxed) == sequence;
}

std::optional<std::uint32_t> ClipWatch::poll() {
  // The program is writing the clipboard: its change is decided once marked.
  if (state_.own_writes.load() > 0) return std::nullopt;
  const std::uint32_t sequence = clipboard_.sequence();
  if (sequence == last_seen_) return std::nullopt;
  // Copies made while paused stay uncaptured even after capture resumes.
  if (state_.capture_paused.load(std::memory_order_relaxed) || is_own_paste(sequence)) {
    last_seen_ = sequence;
    return std::nullopt;
  }
  return sequence;
}

std::optional<Json> ClipWatch::take(std::uint32_t sequence) {
  last_seen_ = sequence;
  too_long_.reset();
  // A paste stores its number a moment after writing; a poll that fell into
  // that moment must still not capture it.
  if (is_own_paste(sequence)) return std::nullopt;
  const auto formats = clipboard_.formats();
  if (!formats || is_private(*formats)) return std::nullopt;
  auto content = read_content(*formats);
  if (!content) return std::nullopt;
  // The clipboard changed while it was read: what was read may be the next
  // change's (the program's own paste, even), which is decided on its own.
  if (clipboard_.sequence() != sequence) return std::nullopt;
  if (content->text) {
    if (is_one_time_code(*content->text)) return std::nullopt;
    last_picture_hash_ = 0;
    return text_clip_payload(*content->text);
  }
  const std::uint64_t hash = picture_hash(content->base64);
  if (hash == last_picture_hash_) return std::nullopt;
  last_picture_hash_ = hash;
  return picture_clip_payload(content->base64, content->name);
}

bool ClipWatch::is_private(const std::vector<std::string>& formats) {
  if (offers(formats, kExcludeFromMonitoring) || offers(formats, kViewerIgnore)) return true;
  if (offers(formats, kPasswordManagerHint)) {
    const auto hint = clipboard_.read(kPasswordManagerHint);
    if (hint && std::string(hint->begin(), hint->end()) == "secret") return true;
  }
  if (offers(formats, kCanIncludeInHistory)) {
    // A 32-bit value; 0 keeps the content out of any history. Data that
    // cannot be read lets the change through.
    const auto value = clipboard_.read(kCanIncludeInHistory);
    if (value && value->size() >= 4) {
      std::uint32_t allowed = 0;
      std::memcpy(&allowed, value->data(), 4);
      if (allowed == 0) return true;
    }
  }
  return false;
}

std::optional<ClipWatch::Content> ClipWatch::read_content(const std::vector<std::string>& formats) {
  // A file list. File managers on this desktop put the files' paths beside
  // it as text; what was copied is the files, so a list of local files
  // decides before the text is looked at.
  std::optional<std::vector<std::string>> files;
  if (offers(formats, kUriListFormat))
    if (auto list = clipboard_.read(kUriListFormat)) files = uri_list_entries(std::string(list->begin(), list->end()));
  if (files && !files->empty()) {
    if (auto first = local_path_from_uri(files->front())) {
      FileClip file = read_first_file(*first);
      if (file.verdict != FileVerdict::Picture) return std::nullopt;
      return Content{std::nullopt, base64_encode(file.bytes), file.name};
    }
  }
  if (auto raw = clipboard_.read_text()) {
    std::string whole = cut_at_nul(std::move(*raw));
    if (whole.size() > kMaxClipTextBytes && !is_blank(whole)) too_long_ = count_code_points(whole);
    auto text = text_for_clip(std::move(whole));
    if (!text) return std::nullopt;
    return Content{std::move(text), {}, {}};
  }
  if (files && files->empty()) return std::nullopt;
  return read_bitmap(formats);
}

std::optional<ClipWatch::Content> ClipWatch::read_bitmap(const std::vector<std::string>& formats) {
  const auto png = clipboard_picture_png(clipboard_, codec_, formats);
  if (!png) return std::nullopt;
  return Content{std::nullopt, base64_encode(*png), "clip.png"};
}

}  // namespace lirra
