/*
 * Unit tests for the file rules that only the host can check: cutting a name by bytes without
 * splitting a character, numbering a name that is taken, naming and recognising part files,
 * reading the handle header, cleaning a sender's name, and turning a platform path into UTF-8
 * text. Each test calls one free function with fixed input and compares the exact result. A change
 * to any of these formats (the " (n)" number, the part-file suffix, the replacement character)
 * shows up here.
 */
#include <gtest/gtest.h>

#include "core/file_name_rule.h"
#include "core/files/files_rules.h"

namespace lirra {
namespace {

// The cleaning rule's table of cases is shared with the page: contract/rules.json
// (shared_rules_test.cpp). Here: what only the host can see.
TEST(CleanFileName, KeepsWholeCharactersAtTheLimit) {
  // 200 two-byte characters make 400 bytes. The cleaned name is 360 bytes, an even count, so the
  // cut fell between characters and no é is split in half.
  std::string name;
  for (int i = 0; i < 200; ++i) name += "\u00E9";  // two bytes each
  EXPECT_EQ(clean_file_name(name).size(), 360u);
}

// Number 0 leaves the name as it is. Any other number goes in as " (n)" just before the last dot
// only, so "archive.tar.gz" becomes "archive.tar (1).gz". A name with no dot gets the number at
// its end.
TEST(FinalName, NumbersTheStemBeforeTheLastDot) {
  EXPECT_EQ(final_name_candidate("report.pdf", 0), "report.pdf");
  EXPECT_EQ(final_name_candidate("report.pdf", 1), "report (1).pdf");
  EXPECT_EQ(final_name_candidate("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(final_name_candidate("notes", 1), "notes (1)");
  EXPECT_EQ(final_name_candidate("notes", 9999), "notes (9999)");
}

// The part name is the final name, a dot, the time value, a dash, the handle and ".lirra-part".
// Recognition looks only at that suffix with its leading dot: the bare suffix counts, a suffix
// without the dot does not, and one followed by another extension does not.
TEST(PartName, CarriesTimeAndHandleAndIsRecognised) {
  const std::string part = part_file_name("photo.jpg", 1765450000123456789ull, 3);
  EXPECT_EQ(part, "photo.jpg.1765450000123456789-3.lirra-part");
  EXPECT_TRUE(is_part_file_name(part));
  EXPECT_TRUE(is_part_file_name(".lirra-part"));
  EXPECT_FALSE(is_part_file_name("lirra-part"));
  EXPECT_FALSE(is_part_file_name("photo.jpg"));
  EXPECT_FALSE(is_part_file_name("x.lirra-part.jpg"));
}

// One table row: the headers given and the handle expected, where nullopt means the header is
// refused.
struct HeaderCase {
  std::map<std::string, std::string> headers;
  std::optional<std::uint32_t> handle;
};

class HandleHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(HandleHeader, IsAnUnsigned32BitDecimal) { EXPECT_EQ(parse_handle_header(GetParam().headers), GetParam().handle); }

// The header name matches in any letter case. The value must be ASCII digits with at most a
// leading '+'. Leading zeros are allowed. A minus sign, a space, an empty value, a lone '+',
// non-ASCII bytes and anything above 4294967295 are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, HandleHeader,
    testing::Values(HeaderCase{{}, std::nullopt}, HeaderCase{{{"Lirra-Handle", "12a"}}, std::nullopt},
                    HeaderCase{{{"Lirra-Handle", "-1"}}, std::nullopt}, HeaderCase{{{"Lirra-Handle", ""}}, std::nullopt},
                    HeaderCase{{{"Lirra-Handle", "+"}}, std::nullopt},
                    HeaderCase{{{"Lirra-Handle", " 7"}}, std::nullopt},
                    HeaderCase{{{"Lirra-Handle", "4294967296"}}, std::nullopt},
                    HeaderCase{{{"Lirra-Handle", "\xC2\xB9"}}, std::nullopt},
                    HeaderCase{{{"Other", "5"}}, std::nullopt}, HeaderCase{{{"Lirra-Handle", "12"}}, 12u},
                    HeaderCase{{{"lirra-handle", "+7"}}, 7u}, HeaderCase{{{"LIRRA-HANDLE", "4294967295"}}, 4294967295u},
                    HeaderCase{{{"Lirra-Handle", "007"}}, 7u}));

// The newline, tab and DEL are removed, not replaced, so "Pixel\n\t\x7f 7" keeps only its own
// space. 100 two-byte characters (200 bytes) come back as 160 bytes, which is 80 whole characters.
TEST(SenderName, DropsControlCharactersAndKeepsEightyCharacters) {
  EXPECT_EQ(clean_sender_name("Pixel\n\t\x7f 7"), "Pixel 7");
  EXPECT_EQ(clean_sender_name("a\xC2\x85" "b"), "ab");  // U+0085, a C1 control character
  std::string many;
  for (int i = 0; i < 100; ++i) many += "\u00E9";
  EXPECT_EQ(clean_sender_name(many).size(), 160u);
}

#ifdef _WIN32
// Windows names are UTF-16; what UTF-8 cannot carry is a lone surrogate.
TEST(PathText, ReplacesSurrogatesWithoutTheirPartner) {
  EXPECT_EQ(path_text(std::filesystem::path(L"C:\\r\u00E9sum\u00E9 \U0001F600.pdf")), "C:\\r\u00E9sum\u00E9 \U0001F600.pdf");
  // Both ends of the surrogate range, each with no partner, come out as U+FFFD while the letters
  // around them stay. The emoji's proper pair above passes through unchanged.
  for (const wchar_t lone : {L'\xD800', L'\xDFFF'}) {
    const std::wstring name = std::wstring(L"C:\\a") + lone + L"b";
    EXPECT_EQ(path_text(std::filesystem::path(name)), "C:\\a\uFFFDb") << static_cast<unsigned>(lone);
  }
  EXPECT_EQ(path_text(std::filesystem::path(std::wstring(L"C:\\z") + L'\xD83D')), "C:\\z\uFFFD");  // cut at the end
}
#else
// A lone 0xFF byte is not valid UTF-8 and comes out as U+FFFD. Valid multi-byte characters pass
// through unchanged.
TEST(PathText, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(path_text("/tmp/r\u00E9sum\u00E9.pdf"), "/tmp/r\u00E9sum\u00E9.pdf");
  EXPECT_EQ(path_text(std::filesystem::path(std::string("/tmp/a\xFF" "b"))), "/tmp/a\uFFFDb");
}
#endif

}  // namespace
}  // namespace lirra
