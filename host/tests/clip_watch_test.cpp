/*
 * Drives ClipWatch against a fake clipboard and image codec to check what each clipboard change
 * becomes: a text clip, a picture clip or nothing. Watch bundles the shared State, the fakes and
 * the watcher. Its step runs poll and, when a change is reported, take, which reads the clipboard
 * and builds the payload. Each test calls begin before stepping, then changes the clipboard or
 * State between steps to cover own writes, pauses, privacy markers, size limits and which format
 * wins. Copied files live in a TempFolder and reach the watcher as file: addresses in a
 * text/uri-list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/base64.h"
#include "core/clip_rules.h"
#include "core/clip_watch.h"
#include "platform/fake/fake_clipboard.h"

namespace lirra {
namespace {

namespace fs = std::filesystem;
using platform::fake::FakeClipboard;
using platform::fake::FakeImageCodec;

// A temporary folder for copied files, removed afterwards.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // The random number keeps folders of separate runs from sharing a name.
    path = fs::temp_directory_path() / ("lirra-watch-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
  }
  ~TempFolder() {
    // The error_code overload of remove_all reports failure instead of throwing, so the destructor
    // cannot throw.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path file(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is closed at the end of the statement, so the file is complete before its
    // path is returned; binary mode writes the bytes without newline translation.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return path / name;
  }
};

// A file: address of a local path (file:///tmp/a.png, file:///C:/Temp/a.png).
std::string uri_of(const fs::path& path) {
  const auto generic = path.generic_u8string();
  const std::string slash = generic.starts_with(u8"/") ? "" : "/";
  // Each address ends with CRLF, as a uri-list line does, so strings from several calls can be
  // joined into one list.
  return "file://" + slash + std::string(generic.begin(), generic.end()) + "\r\n";
}

// The watcher driven change by change: `step` is one poll plus, when it asks
// for it, the read after the settle delay.
struct Watch {
  State state;
  FakeClipboard clipboard;
  FakeImageCodec codec;
  // Declared last, so the clipboard, codec and state it is bound to are built before it and
  // destroyed after it.
  ClipWatch watch{clipboard, codec, state};

  // Nothing comes back both when poll sees no change and when take declines the change.
  std::optional<Json> step() {
    auto change = watch.poll();
    if (!change) return std::nullopt;
    return watch.take(*change);
  }
};

TEST(ClipWatch, WhatIsOnTheClipboardAtStartIsNeverCaptured) {
  Watch w;
  // This copy happens before begin, which records the clipboard as already seen.
  w.clipboard.copy().with_text("already there");
  w.watch.begin();
  EXPECT_FALSE(w.step());
  // reads counts the fake's reads, so zero shows that the change was skipped by its sequence
  // number alone.
  EXPECT_EQ(w.clipboard.reads, 0);  // nothing was even read
  w.clipboard.copy().with_text("next copy");
  auto clip = w.step();
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->dump(), R"({"kind":"text","text":"next copy","base64":null,"name":null})");
  EXPECT_FALSE(w.step());  // one clip per change
}

// While the program writes the clipboard nothing is decided: the change is
// neither read nor taken as seen until the write has marked it as its own.
// A change that is followed by another while it is read is left to the next.
TEST(ClipWatch, WaitsForTheProgramsOwnWriteAndDropsAReadOvertaken) {
  Watch w;
  w.watch.begin();
  // A nonzero own_writes count means the program is writing the clipboard itself.
  w.state.own_writes = 1;
  w.clipboard.copy().with_text("being pasted");
  EXPECT_FALSE(w.watch.poll());
  EXPECT_EQ(w.clipboard.reads, 0);
  // Storing the current sequence number as the last paste is what marks the change as the
  // program's own.
  w.state.last_paste_seq = w.clipboard.sequence();
  w.state.own_writes = 0;
  EXPECT_FALSE(w.step());  // marked now: the program's own

  w.state.own_writes = 1;
  w.clipboard.copy().with_text("someone else's, during a write");
  EXPECT_FALSE(w.watch.poll());
  w.state.own_writes = 0;
  auto clip = w.step();  // not taken as seen while the write went on
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["text"], "someone else's, during a write");

  w.clipboard.copy().with_text("first");
  auto change = w.watch.poll();
  ASSERT_TRUE(change);
  w.clipboard.copy().with_text("second");
  // The clipboard moved on after poll, so take declines; the next step then reads "second" as a
  // change of its own.
  EXPECT_FALSE(w.watch.take(*change));
  clip = w.step();
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["text"], "second");
}

// Texts are not compared with the previous one; only pictures are, as a later test shows.
TEST(ClipWatch, SameTextTwiceIsSentTwice) {
  Watch w;
  w.watch.begin();
  w.clipboard.copy().with_text("twice");
  EXPECT_TRUE(w.step());
  w.clipboard.copy().with_text("twice");
  EXPECT_TRUE(w.step());
}

TEST(ClipWatch, PausedCopiesStayUncapturedAfterResuming) {
  Watch w;
  w.watch.begin();
  // A change made while paused counts as seen, so resuming does not read it later.
  w.state.capture_paused = true;
  w.clipboard.copy().with_text("while paused");
  EXPECT_FALSE(w.step());
  w.state.capture_paused = false;
  EXPECT_FALSE(w.step());
  EXPECT_EQ(w.clipboard.reads, 0);
  w.clipboard.copy().with_text("after resuming");
  EXPECT_TRUE(w.step());
}

TEST(ClipWatch, OwnPasteIsPassedOverEvenWhenItsNumberArrivesDuringTheSettleDelay) {
  Watch w;
  w.watch.begin();
  w.clipboard.write_text("pasted");
  w.state.last_paste_seq = w.clipboard.sequence();
  EXPECT_FALSE(w.step());
  EXPECT_EQ(w.clipboard.reads, 0);

  // The poll saw the change before the paste stored its number.
  w.clipboard.write_text("pasted again");
  auto change = w.watch.poll();
  ASSERT_TRUE(change);
  w.state.last_paste_seq = w.clipboard.sequence();
  // take looks at last_paste_seq again, so the paste is declined even though poll reported the
  // change first.
  EXPECT_FALSE(w.watch.take(*change));
  // A declined change still counts as seen, so the next poll does not offer it again.
  EXPECT_EQ(w.watch.last_seen(), w.clipboard.sequence());
}

struct PrivacyCase {
  const char* what;
  std::string format;
  std::optional<std::string> value;  // nothing: reading it fails
  bool passed_over;
};

class Privacy : public testing::TestWithParam<PrivacyCase> {};

TEST_P(Privacy, MarkersKeepContentOut) {
  const auto& c = GetParam();
  Watch w;
  w.watch.begin();
  // value_or("") adds the marker format even for an unreadable row, and the failing set then makes
  // reading it fail.
  w.clipboard.copy().with_text("hunter2").with(c.format, c.value.value_or(""));
  if (!c.value) w.clipboard.failing.insert(c.format);
  EXPECT_EQ(!w.step().has_value(), c.passed_over) << c.what;
}

// The rows expect the first two markers to block by their presence alone. The password hint blocks
// only with the value "secret", and the history flag only when it reads as four zero bytes. A
// value that is too short or cannot be read never blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, Privacy,
    testing::Values(
        PrivacyCase{"exclude from monitoring", "ExcludeClipboardContentFromMonitorProcessing", "", true},
        PrivacyCase{"viewer ignore", "Clipboard Viewer Ignore", "", true},
        PrivacyCase{"password manager hint", "x-kde-passwordManagerHint", "secret", true},
        PrivacyCase{"password manager hint of another kind", "x-kde-passwordManagerHint", "public", false},
        PrivacyCase{"unreadable password manager hint", "x-kde-passwordManagerHint", std::nullopt, false},
        PrivacyCase{"history not allowed", "CanIncludeInClipboardHistory", std::string("\0\0\0\0", 4), true},
        PrivacyCase{"history allowed", "CanIncludeInClipboardHistory", std::string("\1\0\0\0", 4), false},
        PrivacyCase{"history value too short", "CanIncludeInClipboardHistory", std::string("\0", 1), false},
        PrivacyCase{"history value unreadable", "CanIncludeInClipboardHistory", std::nullopt, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ClipWatch, TextRulesAndOneTimeCodes) {
  Watch w;
  w.watch.begin();
  // Blank, oversized and code-like texts are dropped, an exactly 20,000-byte text is sent, and a
  // NUL cuts the text.
  const std::vector<std::pair<std::string, bool>> copies = {
      {" \t\n", false}, {std::string(20001, 'a'), false}, {std::string(20000, 'a'), true},
      {"Your verification code is 482913", false}, {"482913 is your code", false}, {" 4829 ", false},
      {std::string("cut\0here", 8), true}};
  for (const auto& [text, sent] : copies) {
    w.clipboard.copy().with_text(text);
    auto clip = w.step();
    EXPECT_EQ(clip.has_value(), sent) << text.substr(0, 40);
    // Only the NUL row is both sent and has a NUL at index 3. The three-character blank row also
    // reads a NUL there, through operator[] at size(), but it is never sent.
    if (clip && text[3] == '\0') EXPECT_EQ((*clip)["text"], "cut");
  }
}

// too_long is reported for each change and goes back to nothing on the next copy, so every row
// checks it afresh with one watcher.
TEST(ClipWatch, ATextTooLongToKeepIsReportedWithItsLength) {
  Watch w;
  w.watch.begin();
  struct Case {
    std::string text;
    std::optional<std::size_t> too_long;
  };
  const Case cases[] = {
      {std::string(30000, 'a'), 30000},
      {"short", std::nullopt},
      {std::string(20000, 'a'), std::nullopt},
      // Characters, not bytes: 10,001 two-byte letters.
      {[] { std::string t; for (int i = 0; i < 10001; ++i) t += "\xC3\xA9"; return t; }(), 10001},
      {std::string(30000, ' '), std::nullopt},  // blank: nothing worth a note
  };
  for (const auto& c : cases) {
    w.clipboard.copy().with_text(c.text);
    auto clip = w.step();
    // A row is expected to be sent only when it has no too-long note, fits in 20,000 bytes and is
    // not the blank row, the only one starting with a space.
    EXPECT_EQ(clip.has_value(), !c.too_long && c.text.size() <= 20000 && c.text[0] != ' ');
    EXPECT_EQ(w.watch.too_long(), c.too_long) << c.text.size();
  }
}

TEST(ClipWatch, BlankTextPassesOverWithoutTryingThePicture) {
  Watch w;
  w.watch.begin();
  w.clipboard.copy().with_text("   ").with("image/png", FakeImageCodec::picture(2, 2, 9));
  // A picture beside blank text is still nothing, so text, once present, decides the change alone.
  EXPECT_FALSE(w.step());
}

TEST(ClipWatch, TextWinsOverAPicture) {
  Watch w;
  w.watch.begin();
  w.clipboard.copy().with_text("caption").with("image/png", FakeImageCodec::picture(2, 2, 9));
  auto clip = w.step();
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["kind"], "text");
}

// ---- copied files -----------------------------------------------------------------

TEST(ClipWatch, FirstFileRule) {
  // The two large files are made by resize_file, so only their sizes matter. The 15 MiB one is 15
  // × 1024 × 1024 = 15728640 zero bytes, which is also exactly what it must send.
  TempFolder folder;
  const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg bytes";
  const auto photo = folder.file("HOLIDAY.JPEG", jpeg);
  const auto notes = folder.file("notes.txt", "plain text");
  const auto gif = folder.file("anim.gif", "GIF89a frames");
  const auto big_gif = folder.path / "big.gif";
  { std::ofstream(big_gif, std::ios::binary); }
  fs::resize_file(big_gif, 16u * 1024 * 1024);  // sparse: its size is read, never its bytes
  const auto at_limit = folder.path / "limit.png";
  { std::ofstream(at_limit, std::ios::binary); }
  fs::resize_file(at_limit, 15728640);

  struct Case {
    const char* what;
    std::string list;
    std::optional<std::string> name;
    std::string bytes;
  };
  // The rows expect only the first entry to count, so a text file ahead of a picture gives
  // nothing. A file over 15 MiB, a missing file, a folder and a list without entries also give
  // nothing. A picture is sent with its own bytes under a name taken from its extension.
  const Case cases[] = {
      {"JPEG in capitals", uri_of(photo), "clip.jpg", jpeg},
      {"GIF keeps its own bytes", uri_of(gif) + uri_of(notes), "clip.gif", "GIF89a frames"},
      {"text file first, picture second", uri_of(notes) + uri_of(photo), std::nullopt, ""},
      {"16 MiB GIF", uri_of(big_gif), std::nullopt, ""},
      {"exactly 15 MiB", uri_of(at_limit), "clip.png", std::string(15728640, '\0')},
      {"missing file", uri_of(folder.path / "gone.png"), std::nullopt, ""},
      {"folder named like a picture", uri_of(folder.path), std::nullopt, ""},
      {"empty list", "# nothing\r\n", std::nullopt, ""},
  };
  Watch w;
  w.watch.begin();
  // One watcher takes every row in turn; each copy is a new change, so the rows must not depend on
  // one another.
  for (const auto& c : cases) {
    w.clipboard.copy().with("text/uri-list", c.list);
    auto clip = w.step();
    ASSERT_EQ(clip.has_value(), c.name.has_value()) << c.what;
    if (!clip) continue;
    EXPECT_EQ((*clip)["kind"], "image") << c.what;
    EXPECT_EQ((*clip)["name"], *c.name) << c.what;
    EXPECT_EQ((*clip)["base64"], base64_encode(Bytes(c.bytes.begin(), c.bytes.end()))) << c.what;
  }
}

TEST(ClipWatch, AFileListWinsOverTheTextFileManagersPutBesideIt) {
  TempFolder folder;
  const auto gif = folder.file("a.gif", "GIF89a");
  Watch w;
  w.watch.begin();
  // With both a file list and the path as text on the clipboard, the file list decides.
  w.clipboard.copy().with("text/uri-list", uri_of(gif)).with_text(gif.string());
  auto clip = w.step();
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["name"], "clip.gif");

  // A list that names no local file is not a file list: the text counts.
  w.clipboard.copy().with("text/uri-list", "https://example.org/a.png\r\n").with_text("https://example.org/a.png");
  clip = w.step();
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["kind"], "text");
}

// ---- pictures -------------------------------------------------------------------------

TEST(ClipWatch, BitmapsAreSentAsPng) {
  Watch w;
  w.watch.begin();
  const auto picture = FakeImageCodec::picture(3, 2, 7);
  w.clipboard.copy().with("image/png", picture);
  auto clip = w.step();
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->dump(), picture_clip_payload(base64_encode(FakeImageCodec::png_of(picture)), "clip.png").dump());

  // Another picture format the codec reads; one it does not read is nothing.
  const auto bmp = FakeImageCodec::picture(1, 1, 5);
  // The codec cannot read the first format, so the watcher moves on to image/bmp and sends it
  // converted to PNG.
  w.clipboard.copy().with("image/x-unknown", bmp).with("image/bmp", bmp);
  clip = w.step();
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["base64"], base64_encode(FakeImageCodec::png_of(bmp)));
  w.clipboard.copy().with("image/x-unknown", bmp);
  // With only an unreadable format there is no clip.
  EXPECT_FALSE(w.step());
}

// A real PNG header: signature, IHDR of 13 bytes, a width and a height.
FakeClipboard::Data png_with_header(std::uint32_t width, std::uint32_t height, std::size_t total) {
  // After the signature and the IHDR length and name come the width and height, most significant
  // byte first. resize fills the rest up to total with one filler byte.
  FakeClipboard::Data png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(value >> shift));
  png.resize(total, 0x5A);
  return png;
}

// A PNG is sent byte for byte, without decoding it (the fake codec could not);
// a header without a width or height goes the decoder's way and fails there.
TEST(ClipWatch, APngIsSentUntouched) {
  Watch w;
  w.watch.begin();
  const auto png = png_with_header(640, 480, 4096);
  w.clipboard.copy().with("image/png", png);
  auto clip = w.step();
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["base64"], base64_encode(png));
  EXPECT_EQ((*clip)["name"], "clip.png");
  // A zero width skips the untouched path and goes to the fake decoder, which cannot read it, so
  // nothing is sent.
  w.clipboard.copy().with("image/png", png_with_header(0, 480, 4096));
  EXPECT_FALSE(w.step());
  // The limit is 15728640 bytes and includes that size itself: one byte more is passed over.
  w.clipboard.copy().with("image/png", png_with_header(1, 1, 15728640));
  EXPECT_TRUE(w.step());
  w.clipboard.copy().with("image/png", png_with_header(1, 1, 15728641));
  EXPECT_FALSE(w.step());
}

TEST(ClipWatch, BadBitmapsArePassedOver) {
  Watch w;
  w.watch.begin();
  w.clipboard.copy().with("image/png", "not a picture");
  EXPECT_FALSE(w.step());
  w.clipboard.copy().with("image/png", FakeImageCodec::picture(4, 4, 1, 4 * 4 * 4 - 1));  // short pixels
  EXPECT_FALSE(w.step());
  // png_size sets how large the codec's encoded output is, so the limit is checked on the PNG
  // after encoding, not on the bitmap read.
  w.codec.png_size = 15728641;
  w.clipboard.copy().with("image/png", FakeImageCodec::picture(1, 1, 1));
  EXPECT_FALSE(w.step());
  w.codec.png_size = 15728640;
  w.clipboard.copy().with("image/png", FakeImageCodec::picture(1, 1, 1));
  EXPECT_TRUE(w.step());
}

TEST(ClipWatch, APictureRepeatsOnlyAfterSomethingElse) {
  TempFolder folder;
  const auto a = folder.file("a.png", "picture A");
  const auto b = folder.file("b.png", "picture B");
  Watch w;
  w.watch.begin();
  // Each copy of a file is a new change with the same picture bytes, so only the watcher's memory
  // of the last picture decides.
  auto copy_file = [&](const fs::path& p) { w.clipboard.copy().with("text/uri-list", uri_of(p)); };

  copy_file(a);
  EXPECT_TRUE(w.step());
  copy_file(a);
  // Copying the same picture again right away is passed over.
  EXPECT_FALSE(w.step());  // A, A: once
  w.clipboard.copy().with_text("between");
  // A sent text clears the remembered picture, so A counts as new again.
  EXPECT_TRUE(w.step());
  copy_file(a);
  EXPECT_TRUE(w.step());  // A, text, A: twice
  copy_file(b);
  EXPECT_TRUE(w.step());
  copy_file(a);
  EXPECT_TRUE(w.step());
  // A passed-over one-time code is no text that was sent: the hash stays.
  w.clipboard.copy().with_text("code 123456");
  EXPECT_FALSE(w.step());
  copy_file(a);
  // The code was passed over, so the remembered hash of A still holds and the copy of A is
  // dropped.
  EXPECT_FALSE(w.step());
}

TEST(ClipWatch, AnUnreadableClipboardEndsTheChangeQuietly) {
  Watch w;
  w.watch.begin();
  w.clipboard.copy().with_text("lost");
  // With the clipboard unreadable, take gives up on this change.
  w.clipboard.unreadable = true;
  EXPECT_FALSE(w.step());
  w.clipboard.unreadable = false;
  // Making the clipboard readable again does not bring the change back, because it was taken as
  // seen.
  EXPECT_FALSE(w.step());  // the change counts as seen
  w.clipboard.copy();
  // A copy with no formats is a new change that gives nothing to send.
  EXPECT_FALSE(w.step());  // nothing usable on the clipboard
}

}  // namespace
}  // namespace lirra
