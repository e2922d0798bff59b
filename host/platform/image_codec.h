#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lirra::platform {

// A picture as 8-bit RGBA pixels, row after row, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Picture decoding and PNG encoding. Safe to call from any thread.
class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // Whether pictures of this media type ("image/bmp") can be decoded.
  virtual bool can_decode(const std::string& media_type) const = 0;
  // Any format the codec knows, recognised from the bytes themselves.
  virtual std::optional<RgbaImage> decode(const std::vector<std::uint8_t>& data) const = 0;
  // An 8-bit RGBA PNG file of the pixels.
  virtual std::optional<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) const = 0;
};

}  // namespace lirra::platform
