// Handing addresses and files to other programs: the exact command lines, as
// the started program itself receives them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/support/helper_process.h"
// After <windows.h>, which it needs.
#include <shellapi.h>  // CommandLineToArgvW

namespace lirra::platform::win32 {
namespace {

// The helper stands in for rundll32 or explorer and writes down its command
// line (it does so whenever LIRRA_HELPER_RECORD names a file).
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = std::filesystem::temp_directory_path() / "lirra-launch-record.txt";
    std::filesystem::remove(record_);
    SetEnvironmentVariableW(L"LIRRA_HELPER_RECORD", record_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"LIRRA_HELPER_RECORD", nullptr);
    std::filesystem::remove(record_);
  }
  std::wstring stand_in() const { return testing::helper_path().wstring(); }
  // The command line the stand-in received, its own name taken off.
  std::string recorded() {
    for (int i = 0; i < 500 && !std::filesystem::exists(record_); ++i) Sleep(10);
    Sleep(50);
    std::ifstream in(record_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string line = text.str();
    const std::string program = to_utf8(quote_argument(stand_in()));
    if (!line.starts_with(program)) return "<" + line + ">";
    return line.substr(program.size());
  }
  std::filesystem::path record_;
};

TEST_F(Launch, UrlGoesToFileProtocolHandlerAsIs) {
  Win32UrlOpener opener(stand_in());
  ASSERT_FALSE(opener.open("https://lirra.app/help?a=1&b=%20x#top"));
  EXPECT_EQ(recorded(), " url.dll,FileProtocolHandler https://lirra.app/help?a=1&b=%20x#top");
}

TEST_F(Launch, UrlThatWouldSplitTheCommandLineIsRefused) {
  Win32UrlOpener opener(stand_in());
  for (const char* url : {"https://a b", "https://a\"b", "https://a\tb", ""}) EXPECT_TRUE(opener.open(url)) << url;
  Sleep(200);
  EXPECT_FALSE(std::filesystem::exists(record_));
}

TEST_F(Launch, ShowItemPassesSelectWithTheQuotedPath) {
  Win32FileManager files(stand_in());
  ASSERT_FALSE(files.show_item(L"C:\\Users\\me\\Downloads\\Lirra\\a file, (1).png"));
  EXPECT_EQ(recorded(), " /select,\"C:\\Users\\me\\Downloads\\Lirra\\a file, (1).png\"");
}

TEST_F(Launch, ProgramThatCannotStartAnswersTheSystemsError) {
  Win32FileManager files(L"C:\\no\\such\\explorer.exe");
  const auto error = files.show_item(L"C:\\a.txt");
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
}

TEST(QuoteArgument, RoundTripsThroughCommandLineToArgv) {
  for (const std::wstring argument : {L"plain", L"with space", L"", L"quote\"inside", L"trailing\\", L"dir\\ x\\",
                                      L"back\\\\\"slash"}) {
    const std::wstring line = L"program " + quote_argument(argument);
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_EQ(count, 2) << to_utf8(line);
    EXPECT_EQ(std::wstring(parsed[1]), argument) << to_utf8(line);
    LocalFree(parsed);
  }
}

}  // namespace
}  // namespace lirra::platform::win32
