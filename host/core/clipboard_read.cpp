#include "core/clipboard_read.h"

#include <algorithm>

#include "core/base64.h"
#include "core/clip_rules.h"

namespace lirra {

namespace {

constexpr const char* kReadFailure = "Lirra couldn't read the clipboard";

bool offers(const std::vector<std::string>& formats, std::string_view name) {
  return std::find(formats.begin(), formats.end(), name) != formats.end();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> clipboard_picture_png(platform::Clipboard& clipboard,
                                                               const platform::ImageCodec& codec,
                                                               const std::vector<std::string>& formats) {
  std::string format;
  if (offers(formats, kPngFormat)) {
    format = kPngFormat;
  } else {
    for (const auto& offered : formats)
      if (offered.rfind("image/", 0) == 0 && codec.can_decode(offered)) {
        format = offered;
        break;
      }
  }
  if (format.empty()) return std::nullopt;
  const auto data = clipboard.read(format);
  if (!data) return std::nullopt;
  // Re-encoded even when it claims to be PNG: only pixels the codec could
  // read leave the program, never whatever bytes the owner served.
  const auto image = codec.decode(*data);
  if (!image || image->width == 0 || image->height == 0) return std::nullopt;
  const auto needed = static_cast<std::uint64_t>(image->width) * image->height * 4;
  if (image->pixels.size() < needed) return std::nullopt;
  auto png = codec.encode_png(*image);
  if (!png || png->size() > kMaxClipPictureBytes) return std::nullopt;
  return png;
}

CommandResult read_clipboard(platform::Clipboard* clipboard, const platform::ImageCodec* codec) {
  if (!clipboard) return CommandResult::error(kReadFailure);
  const auto formats = clipboard->formats();
  if (!formats) return CommandResult::error(kReadFailure);
  Json answer = Json::object();
  answer["text"] = nullptr;
  answer["png"] = nullptr;
  if (auto text = clipboard->read_text()) {
    std::string kept = cut_at_nul(std::move(*text));
    if (!is_blank(kept)) answer["text"] = std::move(kept);
  }
  if (codec)
    if (auto png = clipboard_picture_png(*clipboard, *codec, *formats)) answer["png"] = base64_encode(*png);
  return CommandResult::ok(std::move(answer));
}

}  // namespace lirra
