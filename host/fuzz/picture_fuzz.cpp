// Whatever picture another application serves on the clipboard goes through
// the picture decision: the format chosen from those offered, the bytes read
// by Qt's image readers (their headers claim any size), the pixels copied
// out and written as PNG again. Nothing may crash, and a picture that comes
// out is a PNG of at most a clip's size with the pixels' own dimensions.
#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clip_rules.h"
#include "core/clipboard_read.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/x11/qt_image_codec.h"

namespace {

const char* const kFormats[] = {"image/png", "image/bmp", "image/jpeg", "image/gif",
                                "image/x-portable-pixmap", "image/x-xbitmap", "image/svg+xml", "text/plain"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Image format plugins are found through the application's library paths.
  static QCoreApplication app(*argc, *argv);
  // A few bytes can describe a large plain picture (a 47-byte GIF of
  // 12033 x 1792 pixels); reading, converting and writing it took 21 s and
  // 620 MB under the sanitizers, the same work as a real screenshot of that
  // size, not a fault. Qt refuses anything over its allocation limit before
  // allocating, so a low limit here keeps each run short and still takes the
  // refusal path; the program keeps Qt's default.
  QImageReader::setAllocationLimit(16);
  // Qt says so for every refused picture; the run's log is for findings.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio=false"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  lirra::platform::fake::FakeClipboard clipboard;
  std::vector<std::string> offered;
  const auto count = in.ConsumeIntegralInRange<int>(1, 3);
  for (int i = 0; i < count; ++i) offered.push_back(in.PickValueInArray(kFormats));
  const auto bytes = in.ConsumeRemainingBytes<std::uint8_t>();
  for (const auto& format : offered) clipboard.content[format] = bytes;

  const lirra::platform::x11::QtImageCodec codec;
  const auto png = lirra::clipboard_picture_png(clipboard, codec, offered);
  if (!png) return 0;
  if (png->size() > lirra::kMaxClipPictureBytes || png->size() < 8 || (*png)[0] != 0x89 || (*png)[1] != 'P')
    std::abort();
  const auto source = codec.decode(bytes);
  const auto written = codec.decode(*png);
  if (!source || !written || source->width != written->width || source->height != written->height) std::abort();
  return 0;
}
