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

// A PNG whose header is sound: the signature, then an IHDR chunk of 13 bytes
// with a width and a height. The page decodes the picture itself (and keeps
// nothing it cannot decode), so the header is all the host needs to trust.
bool has_png_header(const std::vector<std::uint8_t>& data) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kHeader[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (data.size() < 8 + 8 + 13 + 4) return false;
  if (!std::equal(kSignature, kSignature + 8, data.begin())) return false;
  if (!std::equal(kHeader, kHeader + 8, data.begin() + 8)) return false;
  auto word = [&](std::size_t at) {
    return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 | std::uint32_t{data[at + 2]} << 8 |
           std::uint32_t{data[at + 3]};
  };
  return word(16) != 0 && word(20) != 0;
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
  auto data = clipboard.read(format);
  if (!data) return std::nullopt;
  // A PNG goes on as it is, byte for byte: decoding and encoding a large
  // screenshot again costs far more than the copy itself.
  if (format == kPngFormat && has_png_header(*data)) {
    if (data->size() > kMaxClipPictureBytes) return std::nullopt;
    return data;
  }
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
