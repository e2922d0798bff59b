/*
 * Converts between encoded pictures and packed RGBA8888 pixel buffers through QImage. decode
 * accepts any format Qt can read and yields rows of exactly width*4 bytes, while encode_png wraps
 * such a buffer and saves it as PNG.
 */
#include "platform/x11/qt_image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>

#include "platform/x11/qt_bytes.h"

namespace lirra::platform::x11 {

bool QtImageCodec::can_decode(const std::string& media_type) const {
  return QImageReader::supportedMimeTypes().contains(QByteArray::fromStdString(media_type));
}

std::optional<RgbaImage> QtImageCodec::decode(const std::vector<std::uint8_t>& data) const {
  QImage image = QImage::fromData(to_qbytes(data));
  if (image.isNull()) return std::nullopt;
  // Converting first gives every source format the same R, G, B, A byte order.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(image.width());
  out.height = static_cast<std::uint32_t>(image.height());
  const std::size_t row = std::size_t{out.width} * 4;
  out.pixels.resize(row * out.height);
  // Copied one scan line at a time so out.pixels has no padding between rows; a 3x2 image, for
  // example, gives 24 bytes.
  for (std::uint32_t y = 0; y < out.height; ++y)
    std::memcpy(out.pixels.data() + y * row, image.constScanLine(static_cast<int>(y)), row);
  return out;
}

std::optional<std::vector<std::uint8_t>> QtImageCodec::encode_png(const RgbaImage& image) const {
  const std::size_t row = std::size_t{image.width} * 4;
  // Rejects empty images and short buffers: a 10x10 image needs at least 400 bytes.
  if (image.width == 0 || image.height == 0 || image.pixels.size() < row * image.height) return std::nullopt;
  // This QImage reads the caller's pixels in place, so image must outlive view.
  const QImage view(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                    static_cast<qsizetype>(row), QImage::Format_RGBA8888);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!view.save(&buffer, "PNG")) return std::nullopt;
  return to_bytes(png);
}

}  // namespace lirra::platform::x11
