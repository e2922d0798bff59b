/*
 * Tests the clipboard rules the watcher applies before sending anything, calling each function
 * directly on strings. The rules cover which text is sent and which looks like a one-time code.
 * They also cover which file names count as pictures, how a uri-list is split into local paths,
 * how a picture is hashed, the exact JSON of a clip, and base64 with its error messages. Tables
 * run either as parameterised cases named by index, since their descriptions hold spaces, or as
 * loops that stream the input on failure.
 */
#include <gtest/gtest.h>

#include <highwayhash/sip_hash.h>

#include <string>

#include "core/base64.h"
#include "core/clip_rules.h"

namespace lirra {
namespace {

// Builds the long inputs for the size limits; zero times gives an empty string.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// ---- the text rule -----------------------------------------------------------

struct TextCase {
  const char* what;
  std::string raw;
  // The exact text expected to be sent, or nothing when the text is passed over.
  std::optional<std::string> sent;
};

class TextRule : public testing::TestWithParam<TextCase> {};

TEST_P(TextRule, SendsOrPassesOver) { EXPECT_EQ(text_for_clip(GetParam().raw), GetParam().sent); }

// The rows expect white space to include the Unicode spaces and line separators but not the
// zero-width space. The limit is 20,000 bytes, not characters: 10,000 two-byte letters pass, one
// more byte fails, and an oversized text is dropped rather than cut. The NUL cut comes first, so a
// 30,000-byte tail after it is ignored and only the part before it is checked for being blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRule,
    testing::Values(
        TextCase{"empty", "", std::nullopt},
        TextCase{"spaces, tabs and line breaks", " \t\r\n \n\v\f", std::nullopt},
        TextCase{"ideographic and no-break spaces", "\u3000\u00A0\u2003", std::nullopt},
        TextCase{"next-line and line separators", "\u0085\u2028\u2029", std::nullopt},
        TextCase{"zero-width space is not white space", "\u200B", std::string("\u200B")},
        TextCase{"text kept exactly, ends and all", "  hello\r\nworld \t", std::string("  hello\r\nworld \t")},
        TextCase{"exactly 20,000 bytes", repeat("a", 20000), repeat("a", 20000)},
        TextCase{"20,001 bytes passed over, not cut", repeat("a", 20001), std::nullopt},
        TextCase{"20,000 bytes of two-byte letters", repeat("\u00E9", 10000), repeat("\u00E9", 10000)},
        TextCase{"one byte too many in a multi-byte text", repeat("\u00E9", 10000) + "x", std::nullopt},
        TextCase{"cut at the first NUL", std::string("abc\0def\0", 8), std::string("abc")},
        TextCase{"a long tail after the NUL does not count", std::string("ok\0", 3) + repeat("z", 30000),
                 std::string("ok")},
        TextCase{"only white space before the NUL", std::string(" \0text", 6), std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- one-time codes -------------------------------------------------------------

struct CodeCase {
  const char* what;
  std::string text;
  bool is_code;
};

class OneTimeCode : public testing::TestWithParam<CodeCase> {};

// The cases are named by index, so the description is streamed to show which row failed.
TEST_P(OneTimeCode, Matches) { EXPECT_EQ(is_one_time_code(GetParam().text), GetParam().is_code) << GetParam().what; }

// Pads a text with two-byte letters to a number of code points, so that the
// limit is seen to count characters, not bytes.
std::string padded_to(const std::string& text, std::size_t code_points) {
  // For example, kCodeWordFirst has 32 code points, so padded_to(kCodeWordFirst, 400) adds one
  // space and 367 letters. The target must exceed the text's count by at least one, because the
  // subtraction is unsigned.
  return text + " " + repeat("\u00E9", code_points - count_code_points(text) - 1);
}

// The same three texts are checked plain and then padded past the limit, so each form is known to
// match before its padded form is expected to fail.
const std::string kCodeWordFirst = "Your verification code is 482913";
const std::string kNumberFirst = "482913 is your code for signing in";
const std::string kBareNumber = "  4829 \n";

// The rows expect codes of four to eight digits, so 3 and 9 digits fail. Code words match as whole
// words in any case, so "pinned" is not "pin". Digits from other scripts count. Beyond 400 code
// points nothing is checked, whichever form the text has.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneTimeCode,
    testing::Values(
        CodeCase{"code word, then the number", kCodeWordFirst, true},
        CodeCase{"number, then 'is your'", kNumberFirst, true},
        CodeCase{"a bare four-digit number with white space", kBareNumber, true},
        CodeCase{"code word in capitals", "YOUR OTP: 12345678", true},
        CodeCase{"one-time with a hyphen", "one-time PIN 9911", true},
        CodeCase{"Arabic-Indic digits", "\u0664\u0668\u0662\u0669\u0661\u0663", true},
        CodeCase{"full-width digits after a code word", "code \uFF11\uFF12\uFF13\uFF14", true},
        CodeCase{"ideographic space around a number", "\u30001234\u3000", true},
        CodeCase{"400 code points, still checked", padded_to(kCodeWordFirst, 400), true},
        CodeCase{"code word first inside 401 code points", padded_to(kCodeWordFirst, 401), false},
        CodeCase{"number first inside 401 code points", padded_to(kNumberFirst, 401), false},
        CodeCase{"bare number padded to 401 code points", padded_to("1234", 401), false},
        CodeCase{"three digits", "123", false},
        CodeCase{"nine digits", "123456789", false},
        CodeCase{"a word that contains a code word", "pinned 123456", false},
        CodeCase{"numbers without code words", "Meeting at 10:30 in room 4521", false},
        CodeCase{"code word too far from the number", "code " + repeat("x", 41) + " 1234", false},
        CodeCase{"plain text", "see you tomorrow", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Invalid bytes give false rather than an error, and the second line shows a bad byte before the
// code word does not stop the match.
TEST(OneTimeCode, InvalidUtf8DoesNotMatchButDoesNotFail) {
  EXPECT_FALSE(is_one_time_code(std::string("\xFF\xFE abc")));
  EXPECT_TRUE(is_one_time_code(std::string("\xFF code 1234")));
}

// ---- copied files ---------------------------------------------------------------

TEST(PictureName, FollowsTheLowerCasedExtension) {
  // The rows expect only the last extension to count, compared in lower case with jpeg written as
  // jpg. A name that is only an extension, a trailing dot, or no extension gives nothing.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/p/photo.JPEG", "clip.jpg"}, {"/p/photo.jpg", "clip.jpg"}, {"/p/a.Png", "clip.png"},
      {"/p/anim.gif", "clip.gif"},   {"/p/x.WEBP", "clip.webp"},   {"/p/notes.txt", std::nullopt},
      {"/p/README", std::nullopt},   {"/p/.png", std::nullopt},    {"/p/archive.png.zip", std::nullopt},
      {"/p/trailing.", std::nullopt}};
  for (const auto& [path, name] : cases) EXPECT_EQ(picture_name_for_file(path), name) << path;
}

TEST(UriList, KeepsEntriesInOrderWithoutCommentsOrLineEnds) {
  // Comment lines and empty lines are dropped, and both CRLF and LF end an entry.
  EXPECT_EQ(uri_list_entries("# copied\r\nfile:///a/b.png\r\n\r\nfile:///c.txt\n"),
            (std::vector<std::string>{"file:///a/b.png", "file:///c.txt"}));
  EXPECT_TRUE(uri_list_entries("").empty());
  EXPECT_TRUE(uri_list_entries("# only a comment\r\n").empty());
  // The literal's length includes a trailing NUL, which must not end up in the entry.
  EXPECT_EQ(uri_list_entries(std::string("file:///x.gif\0", 14)), std::vector<std::string>{"file:///x.gif"});
}

// Copies a char8_t string byte for byte into std::string so it compares with the plain literals in
// the table.
std::string utf8_of(const std::u8string& text) { return std::string(text.begin(), text.end()); }

TEST(UriList, LocalPathsArePercentDecoded) {
  // The rows expect the scheme to match in any case and the host to be empty or localhost. A
  // broken or incomplete percent escape, an escaped NUL, or another host or scheme gives nothing.
  // On Windows the slash before a drive letter is dropped.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"file:///home/me/My%20Pictures/caf%C3%A9.png", "/home/me/My Pictures/caf\u00E9.png"},
      {"file://localhost/tmp/a.gif", "/tmp/a.gif"},
      {"FILE:///tmp/a.gif", "/tmp/a.gif"},
      {"file://otherhost/tmp/a.gif", std::nullopt},
      {"https://example.org/a.png", std::nullopt},
      {"file:///tmp/bad%2", std::nullopt},
      {"file:///tmp/bad%zz.png", std::nullopt},
      {"file:///tmp/nul%00.png", std::nullopt},
      {"file:", std::nullopt},
#ifdef _WIN32
      {"file:///C:/Users/me/caf%C3%A9%20x.png", "C:/Users/me/caf\u00E9 x.png"},
      {"file://localhost/d:/a.gif", "d:/a.gif"},
#endif
  };
  for (const auto& [uri, path] : cases) {
    auto got = local_path_from_uri(uri);
    // generic_u8string uses forward slashes on every platform, so one expected string serves both
    // systems.
    const auto text = got ? std::optional<std::string>(utf8_of(got->generic_u8string())) : std::nullopt;
    EXPECT_EQ(text, path) << uri;
  }
}

// ---- picture hash ------------------------------------------------------------------

// The reference SipHash-1-3 vectors (key 00 01 … 0f, message 00 01 … n-1)
// check the library's hash itself; the watcher's use adds zero keys and the
// 0xFF byte.
std::uint64_t siphash13_reference_key(std::size_t length) {
  std::string message;
  for (std::size_t i = 0; i < length; ++i) message.push_back(static_cast<char>(i));
  const highwayhash::HH_U64 key[2] = {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  return highwayhash::SipHash13(key, message.data(), message.size());
}

std::uint64_t siphash13_zero_key(const std::string& message) {
  const highwayhash::HH_U64 key[2] = {0, 0};
  return highwayhash::SipHash13(key, message.data(), message.size());
}

// The first loop checks the hash library itself against the reference vectors. The remaining lines
// check the watcher's own use of it.
TEST(PictureHash, IsSipHash13WithZeroKeysOverTheTextAndOneMoreByte) {
  struct Vector {
    std::size_t length;
    std::uint64_t hash;
  };
  const Vector vectors[] = {{0, 0xabac0158050fc4dcULL},  {1, 0xc9f49bf37d57ca93ULL}, {7, 0xd3927d989bb11140ULL},
                            {8, 0x369095118d299a8eULL},  {15, 0xd320d86d2a519956ULL}, {63, 0x9d199062b7bbb3a8ULL}};
  for (const auto& v : vectors) EXPECT_EQ(siphash13_reference_key(v.length), v.hash) << v.length;

  EXPECT_EQ(picture_hash("iVBORw0KGgo="), siphash13_zero_key(std::string("iVBORw0KGgo=\xFF")));
  // This differs from the line above, which shows that picture_hash really appends the extra byte
  // instead of hashing the text alone.
  EXPECT_NE(picture_hash("iVBORw0KGgo="), siphash13_zero_key("iVBORw0KGgo="));
  EXPECT_NE(picture_hash("iVBORw0KGgo="), picture_hash("iVBORw0KGgp="));
  EXPECT_NE(picture_hash(""), 0u);
}

// ---- payloads -----------------------------------------------------------------------

TEST(ClipPayload, HasExactlyFourKeysInOrderWithNulls) {
  // The dump must keep the order kind, text, base64, name, and fill the unused pair with null, not
  // leave keys out; the quotes and newline come out as JSON escapes.
  EXPECT_EQ(text_clip_payload("hi \"you\"\n").dump(),
            R"({"kind":"text","text":"hi \"you\"\n","base64":null,"name":null})");
  EXPECT_EQ(picture_clip_payload("AAEC", "clip.gif").dump(),
            R"({"kind":"image","text":null,"base64":"AAEC","name":"clip.gif"})");
}

// ---- base64 ----------------------------------------------------------------------------

TEST(Base64, RoundTripsWithStandardAlphabetAndPadding) {
  // Five bytes give eight characters: the last group holds two bytes and so ends in one =, and the
  // chosen bytes put both + and / in the output.
  const Bytes bytes = {0xFB, 0xFF, 0x00, 0x10, 0x7E};
  EXPECT_EQ(base64_encode(bytes), "+/8AEH4=");
  EXPECT_EQ(std::get<Bytes>(base64_decode("+/8AEH4=")), bytes);
  EXPECT_EQ(base64_encode({}), "");
  EXPECT_TRUE(std::get<Bytes>(base64_decode("")).empty());
}

TEST(Base64, NamesWhatIsWrong) {
  // Offsets count from zero, and the number is the character's code: "QU!D" fails with 33 at
  // offset 2. In "QR==" the R at offset 1 still carries bits after the single decoded byte, while
  // Q carries none, so only the last symbol is blamed. "QUJDR", five characters, is the only row
  // reported by length.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QUJD=", "Invalid padding"},
      {"QQ==QQ==", "Invalid symbol 81, offset 4."},
      {"QU!D", "Invalid symbol 33, offset 2."},
      {"QUJ-", "Invalid symbol 45, offset 3."},
      {"QUJDR", "Invalid input length."},
      {"QR==", "Invalid last symbol 82, offset 1."},
  };
  for (const auto& [text, message] : cases) {
    auto result = base64_decode(text);
    // Asserting first keeps std::get from throwing bad_variant_access on a result that decoded.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << text;
    EXPECT_EQ(std::get<std::string>(result), message) << text;
  }
}

// ---- file names ------------------------------------------------------------------------

}  // namespace
}  // namespace lirra
