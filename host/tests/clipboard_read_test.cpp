/*
 * Checks read_clipboard against a fake clipboard and a fake image codec. Each case starts a fresh
 * clipboard with copy(), adds optional text and at most one typed picture, then compares the JSON
 * answer, whose text and png fields are null when nothing usable was found. A second test gives a
 * clipboard that refuses reads and a null clipboard, and both must answer the same error.
 */
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/clipboard_read.h"
#include "platform/fake/fake_clipboard.h"

namespace lirra {
namespace {

using platform::fake::FakeClipboard;
using platform::fake::FakeImageCodec;

TEST(ClipboardRead, AnswersTheTextAndThePictureAsPng) {
  // The expected png field is the base64 of the codec's PNG for this picture, so both the bitmap
  // case and the PNG case compare to the same string.
  const auto picture = FakeImageCodec::picture(2, 1, 7);
  const std::string png = base64_encode(FakeImageCodec::png_of(picture));
  struct Case {
    const char* what;
    std::optional<std::string> text;
    std::optional<std::pair<std::string, FakeClipboard::Data>> format;
    Json expected;
  };
  const Case cases[] = {
      {"text", "Thanks, talk soon!", std::nullopt, {{"text", "Thanks, talk soon!"}, {"png", nullptr}}},
      {"text up to a NUL", std::string("cut\0here", 8), std::nullopt, {{"text", "cut"}, {"png", nullptr}}},
      {"blank text counts as none", " \n", std::nullopt, {{"text", nullptr}, {"png", nullptr}}},
      {"a bitmap becomes PNG", std::nullopt, std::pair{std::string("image/bmp"), picture},
       {{"text", nullptr}, {"png", png}}},
      {"both", "caption", std::pair{std::string("image/png"), picture}, {{"text", "caption"}, {"png", png}}},
      {"a picture the codec cannot read", std::nullopt, std::pair{std::string("image/png"), FakeClipboard::Data{1, 2}},
       {{"text", nullptr}, {"png", nullptr}}},
      {"empty", std::nullopt, std::nullopt, {{"text", nullptr}, {"png", nullptr}}},
  };
  for (const auto& c : cases) {
    FakeClipboard clipboard;
    FakeImageCodec codec;
    clipboard.copy();
    if (c.text) clipboard.with_text(*c.text);
    if (c.format) clipboard.with(c.format->first, c.format->second);
    auto result = read_clipboard(&clipboard, &codec);
    // ASSERT ends the whole test at the first case that errors, so the cases after it go
    // unreported.
    ASSERT_FALSE(result.is_error()) << c.what;
    EXPECT_EQ(result.json(), c.expected) << c.what;
  }
}

TEST(ClipboardRead, AnUnreadableClipboardSaysSo) {
  FakeClipboard clipboard;
  FakeImageCodec codec;
  clipboard.unreadable = true;
  EXPECT_EQ(read_clipboard(&clipboard, &codec).error_text(), "Lirra couldn't read the clipboard");
  EXPECT_EQ(read_clipboard(nullptr, &codec).error_text(), "Lirra couldn't read the clipboard");
}

}  // namespace
}  // namespace lirra
