// The Windows clipboard as Wine provides it: what another program places is
// read back as the watcher reads it, and what the program writes is there in
// the Windows formats.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/clip_watch.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/support/helper_process.h"
// After <windows.h>, which it needs.
#include <shlobj.h>  // DROPFILES

namespace lirra::platform::win32 {
namespace {

using testing::HelperProcess;

bool offers(const std::vector<std::string>& formats, const std::string& name) {
  return std::find(formats.begin(), formats.end(), name) != formats.end();
}

// Another program places `items` and holds the clipboard until the test ends.
std::unique_ptr<HelperProcess> place(const std::vector<std::wstring>& items) {
  // The helper is started with the verb set-clipboard followed by each item. Its first output line
  // "ready" is awaited, so the clipboard is already set when this returns. The helper keeps
  // ownership until the returned pointer is destroyed.
  std::vector<std::wstring> arguments{L"set-clipboard"};
  arguments.insert(arguments.end(), items.begin(), items.end());
  auto helper = std::make_unique<HelperProcess>(arguments);
  EXPECT_TRUE(helper->started());
  EXPECT_EQ(helper->line(), "ready");
  return helper;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A missing read shows as "<nothing>", so a failed comparison prints something readable.
std::string as_text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<nothing>");
}

class TextFromAnotherProgram : public ::testing::TestWithParam<const char*> {};

// The helper receives the parameter converted to UTF-16, so a match here means CF_UNICODETEXT was
// converted back to the same UTF-8.
TEST_P(TextFromAnotherProgram, IsReadAsUtf8) {
  Win32Clipboard clipboard;
  auto owner = place({L"text=" + to_wide(GetParam())});
  const auto formats = clipboard.formats();
  ASSERT_TRUE(formats);
  EXPECT_TRUE(offers(*formats, "CF_UNICODETEXT"));
  EXPECT_EQ(clipboard.read_text(), GetParam());
}

// The values cover non-ASCII text, a character that needs a surrogate pair, CRLF and surrounding
// spaces, so any trimming or line-end conversion would fail.
INSTANTIATE_TEST_SUITE_P(Texts, TextFromAnotherProgram,
                         ::testing::Values("plain", "Grüße, 你好 and 😀", "two\r\nlines", " padded "));

TEST(Win32Clipboard, OwnTextIsPlacedAsUnicodeTextWithItsNul) {
  Win32Clipboard clipboard;
  // The empty string is included: even then CF_UNICODETEXT holds a NUL, so the block is at least 2
  // bytes.
  for (const std::string text : {"", "hello", "Grüße 😀"}) {
    ASSERT_TRUE(clipboard.write_text(text));
    const auto raw = clipboard.read("CF_UNICODETEXT");
    ASSERT_TRUE(raw) << text;
    const std::wstring wide = to_wide(text);
    // The UTF-16 text and its NUL (the system may round the block up).
    ASSERT_GE(raw->size(), (wide.size() + 1) * 2) << text;
    EXPECT_EQ(std::memcmp(raw->data(), wide.c_str(), (wide.size() + 1) * 2), 0) << text;
    EXPECT_EQ(clipboard.read_text(), text);
  }
}

// Only the part before the first NUL counts, even though the block holds more after it.
TEST(Win32Clipboard, TextIsCutAtTheFirstNul) {
  Win32Clipboard clipboard;
  // "ab", NUL, "c" in UTF-16
  auto owner = place({L"bytes=CF_UNICODETEXT:61006200000063000000"});
  EXPECT_EQ(clipboard.read_text(), "ab");
}

// The sequence must change after our own write and after another program's placement, but not on
// read_text or formats.
TEST(Win32Clipboard, SequenceNumberMovesOnEveryChange) {
  Win32Clipboard clipboard;
  const auto start = clipboard.sequence();
  ASSERT_TRUE(clipboard.write_text("one"));
  const auto after_own = clipboard.sequence();
  EXPECT_NE(after_own, start);
  {
    // The helper is destroyed at the closing brace, before the read-only checks begin.
    auto owner = place({L"text=two"});
    EXPECT_NE(clipboard.sequence(), after_own);
  }
  const auto before_read = clipboard.sequence();
  clipboard.read_text();
  clipboard.formats();
  EXPECT_EQ(clipboard.sequence(), before_read) << "reading is no change";
}

// The path's backslashes become slashes, the space and % are percent-encoded, and the URI ends in
// CRLF.
TEST(Win32Clipboard, FileListFromAnotherProgramReadsAsFileAddresses) {
  Win32Clipboard clipboard;
  auto owner = place({L"files=C:\\pictures\\a b%.png"});
  const auto formats = clipboard.formats();
  ASSERT_TRUE(formats);
  EXPECT_TRUE(offers(*formats, "CF_HDROP"));
  EXPECT_TRUE(offers(*formats, "text/uri-list"));
  EXPECT_EQ(as_text(clipboard.read("text/uri-list")), "file:///C:/pictures/a%20b%25.png\r\n");
}

// write_file places the data in three formats: a DROPFILES list with the one path, and the PNG
// bytes under both PNG and image/png.
TEST(Win32Clipboard, OwnFileIsADropFilesBlockWithThePng) {
  Win32Clipboard clipboard;
  const std::filesystem::path file = L"C:\\windows\\temp\\Lirra\\lirra.png";
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 1, 2, 3};
  ASSERT_TRUE(clipboard.write_file(file, png));
  const auto block = clipboard.read("CF_HDROP");
  ASSERT_TRUE(block);
  ASSERT_GE(block->size(), sizeof(DROPFILES));
  DROPFILES header;
  std::memcpy(&header, block->data(), sizeof header);
  // pFiles is the offset of the path list, and 20 is the size of the header, so the list follows
  // the header directly; fWide set means the paths are UTF-16.
  EXPECT_EQ(header.pFiles, 20u);
  EXPECT_EQ(header.pt.x, 0);
  EXPECT_EQ(header.pt.y, 0);
  EXPECT_FALSE(header.fNC);
  EXPECT_TRUE(header.fWide);
  EXPECT_EQ(paths_of_drop_files(*block), std::vector<std::filesystem::path>{file});
  // The list ends with two NULs right after the one path.
  const std::size_t end = 20 + (file.wstring().size() + 2) * 2;
  ASSERT_GE(block->size(), end);
  EXPECT_EQ((*block)[end - 4] | (*block)[end - 3] | (*block)[end - 2] | (*block)[end - 1], 0);
  EXPECT_EQ(clipboard.read("PNG"), png);
  EXPECT_EQ(clipboard.read("image/png"), png);
}

// A registered format named PNG from another program is offered under that name and also as
// image/png, with the bytes unchanged.
TEST(Win32Clipboard, RegisteredPngIsOfferedAsImagePng) {
  Win32Clipboard clipboard;
  auto owner = place({L"bytes=PNG:89504e470d0a1a0a0001"});
  const auto formats = clipboard.formats();
  ASSERT_TRUE(formats);
  EXPECT_TRUE(offers(*formats, "PNG"));
  EXPECT_TRUE(offers(*formats, "image/png"));
  EXPECT_EQ(clipboard.read("image/png"), (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 1}));
}

// The helper places a 3 by 2 CF_DIBV5, and reading it as image/bmp puts a 14-byte file header in
// front.
TEST(Win32Clipboard, DibV5ReadsAsABmpFile) {
  Win32Clipboard clipboard;
  auto owner = place({L"dibv5=3x2"});
  const auto formats = clipboard.formats();
  ASSERT_TRUE(formats);
  EXPECT_TRUE(offers(*formats, "CF_DIBV5"));
  EXPECT_TRUE(offers(*formats, "image/bmp"));
  const auto bmp = clipboard.read("image/bmp");
  ASSERT_TRUE(bmp);
  // The minimum is 14 + 124 header bytes + 3 * 2 pixels * 4 bytes = 162 bytes.
  ASSERT_GE(bmp->size(), 14u + sizeof(BITMAPV5HEADER) + 3 * 2 * 4);
  EXPECT_EQ((*bmp)[0], 'B');
  EXPECT_EQ((*bmp)[1], 'M');
  BITMAPFILEHEADER file;
  std::memcpy(&file, bmp->data(), sizeof file);
  EXPECT_EQ(file.bfOffBits, 14u + sizeof(BITMAPV5HEADER));
  // bfSize must cover the whole returned buffer, and bfOffBits points just past both headers, at
  // 138.
  EXPECT_EQ(file.bfSize, bmp->size());
  // The first pixel is the helper's opaque red (BGRA).
  EXPECT_EQ((*bmp)[file.bfOffBits + 2], 0xff);
  EXPECT_EQ((*bmp)[file.bfOffBits + 3], 0xff);
  EXPECT_EQ((*bmp)[file.bfOffBits + 0], 0x00);
}

TEST(BmpFileOfDib, RefusesDataShorterThanItsHeader) {
  // The first byte is the low byte of the header's own little-endian size field.
  std::vector<std::uint8_t> dib(sizeof(BITMAPV5HEADER) - 1, 0);
  dib[0] = sizeof(BITMAPV5HEADER);  // says 124 bytes of header, has 123
  EXPECT_FALSE(bmp_file_of_dib(dib));
  EXPECT_FALSE(bmp_file_of_dib(std::vector<std::uint8_t>(10, 0)));
}

// ---- the watcher over the real clipboard ------------------------------------------

struct Watched {
  Win32Clipboard clipboard;
  fake::FakeImageCodec codec;
  State state;
  // Declared last, so the clipboard, codec and state it is built from already exist when it is
  // constructed.
  ClipWatch watch{clipboard, codec, state};
};

struct MarkerCase {
  const char* name;
  std::vector<std::wstring> items;
  bool captured;
};

void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.name; }

class PrivacyMarkers : public ::testing::TestWithParam<MarkerCase> {};

// begin runs before the helper places anything, so poll must see the sequence move. take then
// decides from the offered formats whether to keep the change.
TEST_P(PrivacyMarkers, DecideWhetherTheChangeIsCaptured) {
  Watched w;
  w.watch.begin();
  auto owner = place(GetParam().items);
  const auto change = w.watch.poll();
  ASSERT_TRUE(change) << "the sequence number did not move";
  const auto clip = w.watch.take(*change);
  EXPECT_EQ(clip.has_value(), GetParam().captured);
  if (clip && GetParam().captured) {
    EXPECT_EQ((*clip)["text"], "secret-or-not");
  }
}

// ExcludeClipboardContentFromMonitorProcessing and Clipboard Viewer Ignore block capture just by
// being present. CanIncludeInClipboardHistory decides by its value, and an empty value does not
// block capture.
INSTANTIATE_TEST_SUITE_P(
    Markers, PrivacyMarkers,
    ::testing::Values(
        MarkerCase{"plain", {L"text=secret-or-not"}, true},
        MarkerCase{"excludeFromMonitoring", {L"text=secret-or-not", L"bytes=ExcludeClipboardContentFromMonitorProcessing:00"}, false},
        MarkerCase{"viewerIgnore", {L"text=secret-or-not", L"bytes=Clipboard Viewer Ignore:00"}, false},
        MarkerCase{"historyNo", {L"text=secret-or-not", L"bytes=CanIncludeInClipboardHistory:00000000"}, false},
        MarkerCase{"historyYes", {L"text=secret-or-not", L"bytes=CanIncludeInClipboardHistory:01000000"}, true},
        MarkerCase{"historyUnreadable", {L"text=secret-or-not", L"bytes=CanIncludeInClipboardHistory:"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Storing the sequence number right after our own write in last_paste_seq makes poll report no
// change for that write.
TEST(Win32ClipWatch, OwnPasteIsNotCaptured) {
  Watched w;
  w.watch.begin();
  ASSERT_TRUE(w.clipboard.write_text("pasted by us"));
  w.state.last_paste_seq.store(w.clipboard.sequence());
  EXPECT_FALSE(w.watch.poll());
}

}  // namespace
}  // namespace lirra::platform::win32
