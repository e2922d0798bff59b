#pragma once
// The picture codec through QImage: every format Qt's image readers know, and
// PNG written by Qt. Needs no display, so it also runs in the picture fuzz
// target.
#include "platform/image_codec.h"

namespace lirra::platform::x11 {

class QtImageCodec final : public ImageCodec {
 public:
  bool can_decode(const std::string& media_type) const override;
  std::optional<RgbaImage> decode(const std::vector<std::uint8_t>& data) const override;
  std::optional<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) const override;
};

}  // namespace lirra::platform::x11
