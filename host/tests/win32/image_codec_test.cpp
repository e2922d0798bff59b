// Pictures through the Windows Imaging Component as Wine provides it: what
// the clipboard watcher decodes and the PNG it hands on.
#include <gtest/gtest.h>

#include <cstring>

#include "core/clipboard_read.h"
#include "platform/win32/win32_platform.h"
#include "tests/win32/support/helper_process.h"

namespace lirra::platform::win32 {
namespace {

using testing::HelperProcess;

// A picture whose every pixel differs, with alpha from clear to opaque.
RgbaImage gradient(std::uint32_t width, std::uint32_t height) {
  // Pixels are pushed four bytes at a time, row by row from the top, the fourth byte being alpha;
  // the 8-bit casts keep each value in 0 to 255. Alpha is 255 minus 17 per pixel index, so every
  // pixel of the small pictures used here gets its own alpha: in gradient(4, 4) the last pixel,
  // index 15, gets 255 - 15 * 17 = 0.
  RgbaImage image{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      image.pixels.push_back(static_cast<std::uint8_t>(x * 40));
      image.pixels.push_back(static_cast<std::uint8_t>(y * 60));
      image.pixels.push_back(static_cast<std::uint8_t>(200 - x * 10 - y));
      image.pixels.push_back(static_cast<std::uint8_t>(255 - (y * width + x) * 17));
    }
  return image;
}

// A bottom-up 24-bit BMP file, rows padded to four bytes.
std::vector<std::uint8_t> bmp_file(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb) {
  // Each row's bytes are rounded up to a multiple of four, e.g. width 3 needs 9 bytes and takes
  // 12, width 1 needs 3 and takes 4.
  const std::uint32_t row = (width * 3 + 3) & ~3u;
  // 54 bytes of headers (a 14-byte file header and a 40-byte info header) precede the pixels; the
  // vector starts zeroed, so row padding and every header field not set below stay zero.
  std::vector<std::uint8_t> file(54 + row * height);
  const auto put32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(file.data() + at, &value, 4); };
  file[0] = 'B';
  file[1] = 'M';
  // Fields at 2 (file size), 10 (pixel offset), 14 (info header size), 18 (width) and 22 (height)
  // are little-endian 32-bit values; a positive height marks the rows as stored bottom-up.
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  file[26] = 1;   // planes
  file[28] = 24;  // bits per pixel
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* pixel = &rgb[(y * width + x) * 3];
      // Source row y lands at stored row height - 1 - y, and each pixel's channels are written in
      // reverse order, blue first, as BMP stores them.
      std::uint8_t* out = &file[54 + (height - 1 - y) * row + x * 3];
      out[0] = pixel[2];
      out[1] = pixel[1];
      out[2] = pixel[0];
    }
  return file;
}

// Besides unknown types, the empty string and a bare "image/" must both be refused.
TEST(WicImageCodec, KnowsTheCommonPictureTypesAndNoOthers) {
  WicImageCodec codec;
  for (const char* type : {"image/png", "image/bmp", "image/jpeg", "image/gif"}) EXPECT_TRUE(codec.can_decode(type)) << type;
  for (const char* type : {"image/x-unknown", "text/plain", "", "image/"}) EXPECT_FALSE(codec.can_decode(type)) << type;
}

TEST(WicImageCodec, APngRoundTripKeepsEveryPixelAndItsAlpha) {
  WicImageCodec codec;
  const RgbaImage original = gradient(5, 3);
  const auto png = codec.encode_png(original);
  ASSERT_TRUE(png);
  // The eight-byte PNG signature must open the output, so the encoder really wrote a PNG.
  const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  ASSERT_GE(png->size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
  const auto decoded = codec.decode(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 5u);
  EXPECT_EQ(decoded->height, 3u);
  // Exact equality means the round trip may not change any colour or alpha value.
  EXPECT_EQ(decoded->pixels, original.pixels);
}

TEST(WicImageCodec, ABmpIsRecognisedFromItsBytesAndComesOutOpaqueRgba) {
  WicImageCodec codec;
  // rgb is listed top row first; expected is built in that same order with alpha 255, so the
  // decoder must return top-down rows from the bottom-up file.
  const std::vector<std::uint8_t> rgb{255, 0, 0, 0, 255, 0, 0, 0, 255,  // top row: red, green, blue
                                      10, 20, 30, 40, 50, 60, 70, 80, 90};
  const auto decoded = codec.decode(bmp_file(3, 2, rgb));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width, 3u);
  ASSERT_EQ(decoded->height, 2u);
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < rgb.size(); i += 3) expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  EXPECT_EQ(decoded->pixels, expected);
}

TEST(WicImageCodec, RefusesWhatIsNoWholePicture) {
  WicImageCodec codec;
  const auto png = codec.encode_png(gradient(4, 4));
  ASSERT_TRUE(png);
  // The first half of a valid PNG, so its header is right but its data ends early.
  const std::vector<std::uint8_t> cut(png->begin(), png->begin() + static_cast<std::ptrdiff_t>(png->size() / 2));
  const std::vector<std::uint8_t> noise{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  // Empty, noise and cut input must each fail; the streamed size tells which one did not.
  for (const auto& data : {std::vector<std::uint8_t>{}, noise, cut}) EXPECT_FALSE(codec.decode(data)) << data.size();
}

TEST(WicImageCodec, RefusesPixelsShorterThanTheSizeAndEmptyPictures) {
  WicImageCodec codec;
  RgbaImage short_one = gradient(4, 4);
  // A 4x4 picture needs 64 bytes; 63 are left.
  short_one.pixels.resize(short_one.pixels.size() - 1);
  EXPECT_FALSE(codec.encode_png(short_one));
  EXPECT_FALSE(codec.encode_png(RgbaImage{0, 4, {}}));
  EXPECT_FALSE(codec.encode_png(RgbaImage{4, 0, {}}));
}

TEST(WicImageCodec, APictureClaimingAnEnormousSizeIsRefusedBeforeItsPixelsAreMade) {
  WicImageCodec codec;
  // A 1×1 BMP whose header claims 60000×60000 pixels (about 14 GB as RGBA).
  auto file = bmp_file(1, 1, {1, 2, 3});
  const std::uint32_t huge = 60000;
  // Width and height sit at 18 and 22; 60000 * 60000 * 4 is about 14.4 billion bytes.
  std::memcpy(file.data() + 18, &huge, 4);
  std::memcpy(file.data() + 22, &huge, 4);
  EXPECT_FALSE(codec.decode(file));
}

// Another program places a 32-bit CF_DIBV5 picture; the watcher's reading
// turns it into a PNG of the same pixels.
TEST(WicImageCodec, ADibOnTheClipboardArrivesAsAPng) {
  Win32Clipboard clipboard;
  WicImageCodec codec;
  // The helper owns the clipboard picture while it runs; waiting for "ready" ensures the picture
  // is there before formats are read.
  HelperProcess owner({L"set-clipboard", L"dibv5=3x2"});
  ASSERT_TRUE(owner.started());
  ASSERT_EQ(owner.line(), "ready");
  const auto formats = clipboard.formats();
  ASSERT_TRUE(formats);
  const auto png = clipboard_picture_png(clipboard, codec, *formats);
  ASSERT_TRUE(png) << "the clipboard's picture was not read";
  const auto decoded = codec.decode(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  // Every pixel is compared as four bytes: red 255, green 0, blue 0, alpha 255.
  for (std::size_t i = 0; i < decoded->pixels.size(); i += 4)
    EXPECT_EQ(std::vector<std::uint8_t>(decoded->pixels.begin() + i, decoded->pixels.begin() + i + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}))
        << "pixel " << i / 4;
}

}  // namespace
}  // namespace lirra::platform::win32
