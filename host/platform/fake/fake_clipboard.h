#pragma once
// In-memory doubles of the clipboard, the picture codec and the keyboard.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/image_codec.h"
#include "platform/key_injector.h"

namespace lirra::platform::fake {

// A clipboard held in memory. `offer` plays another application copying:
// it replaces the content and raises the sequence number, as every write of
// the program does too.
class FakeClipboard final : public Clipboard {
 public:
  using Data = std::vector<std::uint8_t>;

  std::uint32_t sequence() const override { return number; }
  std::optional<std::vector<std::string>> formats() override {
    ++reads;
    if (unreadable) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& [name, _] : content) names.push_back(name);
    if (text) names.push_back("text/plain");
    return names;
  }
  std::optional<Data> read(const std::string& format) override {
    ++reads;
    auto it = content.find(format);
    if (unreadable || it == content.end() || failing.count(format)) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> read_text() override {
    ++reads;
    if (unreadable) return std::nullopt;
    return text;
  }
  bool write_text(const std::string& value) override {
    if (refuse_writes) return false;
    clear();
    text = value;
    ++number;
    return true;
  }
  bool write_file(const std::filesystem::path& file, const std::optional<Data>& png) override {
    if (refuse_writes) return false;
    clear();
    const std::string uri = "file://" + file.string() + "\r\n";
    content["text/uri-list"] = Data(uri.begin(), uri.end());
    if (png) content["image/png"] = *png;
    written_file = file;
    ++number;
    return true;
  }

  // Another application takes the clipboard.
  FakeClipboard& copy() {
    clear();
    ++number;
    return *this;
  }
  FakeClipboard& with_text(std::string value) {
    text = std::move(value);
    return *this;
  }
  FakeClipboard& with(const std::string& format, const std::string& bytes) {
    content[format] = Data(bytes.begin(), bytes.end());
    return *this;
  }
  FakeClipboard& with(const std::string& format, Data bytes) {
    content[format] = std::move(bytes);
    return *this;
  }

  void clear() {
    content.clear();
    text.reset();
    written_file.reset();
  }

  std::uint32_t number = 1;
  std::map<std::string, Data> content;
  std::optional<std::string> text;
  std::optional<std::filesystem::path> written_file;
  std::set<std::string> failing;  // formats whose reading fails
  bool unreadable = false;
  bool refuse_writes = false;
  int reads = 0;
};

// A codec for a made-up picture format: "IMG", a width byte, a height byte,
// then the RGBA pixels. Its "PNG" is the PNG signature followed by the same.
class FakeImageCodec final : public ImageCodec {
 public:
  using Data = std::vector<std::uint8_t>;

  static Data picture(std::uint8_t width, std::uint8_t height, std::uint8_t shade, std::size_t pixel_bytes = 0) {
    Data data = {'I', 'M', 'G', width, height};
    data.resize(data.size() + (pixel_bytes ? pixel_bytes : std::size_t{width} * height * 4), shade);
    return data;
  }
  static Data png_of(const Data& picture) {
    Data png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.insert(png.end(), picture.begin() + 3, picture.end());
    return png;
  }

  bool can_decode(const std::string& media_type) const override { return readable.count(media_type) > 0; }
  std::optional<RgbaImage> decode(const Data& data) const override {
    if (data.size() < 5 || data[0] != 'I' || data[1] != 'M' || data[2] != 'G') return std::nullopt;
    return RgbaImage{data[3], data[4], Data(data.begin() + 5, data.end())};
  }
  std::optional<Data> encode_png(const RgbaImage& image) const override {
    if (fail_encoding) return std::nullopt;
    Data png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', static_cast<std::uint8_t>(image.width),
                static_cast<std::uint8_t>(image.height)};
    png.insert(png.end(), image.pixels.begin(), image.pixels.end());
    if (png.size() < png_size) png.resize(png_size, 0);
    return png;
  }

  std::set<std::string> readable = {"image/png", "image/bmp"};
  bool fail_encoding = false;
  std::size_t png_size = 0;  // pads encoded files to this size, to test limits
};

class FakeKeyInjector final : public KeyInjector {
 public:
  bool type_paste_shortcut() override {
    ++presses;
    return all_sent;
  }
  int presses = 0;
  bool all_sent = true;
};

}  // namespace lirra::platform::fake
