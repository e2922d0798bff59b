/*
 * Tests the prefs format and its file. parse_prefs accepts only a strict JSON object and returns
 * nothing otherwise. serialise_prefs writes fixed bytes that parse back to the same prefs.
 * prefs_path, load_prefs and save_prefs place, read and write the file under a fake config folder,
 * giving the defaults on a failed load and ignoring a failed save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/prefs_file.h"
#include "file_text.h"
#include "platform/fake/fake_platform.h"

namespace lirra {
namespace {

struct PrefsText {
  const char* name;
  std::string text;
  std::optional<Prefs> expected;  // nothing: invalid, the defaults are used
};

void PrintTo(const PrefsText& c, std::ostream* out) { *out << c.name; }

class PrefsParsing : public ::testing::TestWithParam<PrefsText> {};

// Both keys must appear exactly once, with a boolean paused and a text hotkey, and the hotkey
// isn't checked as a shortcut here. Other keys are skipped even when repeated or nested. White
// space around the object is allowed, but a byte order mark or anything after the object is
// refused.
TEST_P(PrefsParsing, AcceptsOnlyTheStrictForm) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_prefs(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PrefsParsing,
    ::testing::Values(
        PrefsText{"both_keys", R"({"paused": true, "hotkey": "Alt+K"})", Prefs{true, "Alt+K"}},
        PrefsText{"keys_in_other_order", R"({"hotkey": "Alt+K", "paused": false})", Prefs{false, "Alt+K"}},
        PrefsText{"white_space_around", " \n\t{\"paused\":false,\"hotkey\":\"x\"}\r\n ", Prefs{false, "x"}},
        PrefsText{"hotkey_not_checked", R"({"paused": false, "hotkey": "no such key"})", Prefs{false, "no such key"}},
        PrefsText{"escaped_text", R"({"paused": false, "hotkey": "Ctrl+\"\u00e9\\"})", Prefs{false, "Ctrl+\"\xC3\xA9\\"}},
        PrefsText{"extra_key_skipped", R"({"paused": true, "theme": {"a": [1, {"paused": 3}]}, "hotkey": "Alt+K"})",
                  Prefs{true, "Alt+K"}},
        PrefsText{"extra_key_twice_skipped", R"({"x": 1, "paused": true, "x": "y", "hotkey": "A"})", Prefs{true, "A"}},
        PrefsText{"only_hotkey", R"({"hotkey": "Alt+K"})", std::nullopt},
        PrefsText{"only_paused", R"({"paused": true})", std::nullopt},
        PrefsText{"empty_object", "{}", std::nullopt},
        PrefsText{"paused_repeated", R"({"paused": true, "hotkey": "A", "paused": true})", std::nullopt},
        PrefsText{"hotkey_repeated", R"({"paused": true, "hotkey": "A", "hotkey": "A"})", std::nullopt},
        PrefsText{"paused_as_text", R"({"paused": "true", "hotkey": "A"})", std::nullopt},
        PrefsText{"paused_as_number", R"({"paused": 1, "hotkey": "A"})", std::nullopt},
        PrefsText{"hotkey_null", R"({"paused": true, "hotkey": null})", std::nullopt},
        PrefsText{"hotkey_as_object", R"({"paused": true, "hotkey": {"key": "A"}})", std::nullopt},
        PrefsText{"hotkey_as_array", R"({"paused": true, "hotkey": ["A"]})", std::nullopt},
        PrefsText{"trailing_garbage", R"({"paused": true, "hotkey": "A"} x)", std::nullopt},
        PrefsText{"second_object", R"({"paused": true, "hotkey": "A"}{})", std::nullopt},
        PrefsText{"trailing_comma", R"({"paused": true, "hotkey": "A",})", std::nullopt},
        PrefsText{"comment", "{\"paused\": true, /* c */ \"hotkey\": \"A\"}", std::nullopt},
        PrefsText{"array_not_object", R"([true, "A"])", std::nullopt},
        PrefsText{"bare_value", "true", std::nullopt},
        PrefsText{"empty_file", "", std::nullopt},
        PrefsText{"byte_order_mark", "\xEF\xBB\xBF{\"paused\": true, \"hotkey\": \"A\"}", std::nullopt},
        PrefsText{"not_utf8", "{\"paused\": true, \"hotkey\": \"\xFF\"}", std::nullopt},
        PrefsText{"cut_short", R"({"paused": true, "hotkey": "A")", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsFile, WritesTheExactBytesOfTheDefaults) {
  // Two-space indentation, paused before hotkey, and no trailing newline.
  EXPECT_EQ(serialise_prefs(Prefs{}), "{\n  \"paused\": false,\n  \"hotkey\": \"CommandOrControl+Shift+V\"\n}");
}

TEST(PrefsFile, EscapesTheHotkeyAndReadsItBack) {
  const Prefs prefs{true, "Ctrl+\"\\\n\xC3\xA9"};
  const std::string text = serialise_prefs(prefs);
  // The quote, backslash and newline are escaped, while the non-ASCII bytes are written as they
  // are.
  EXPECT_EQ(text, "{\n  \"paused\": true,\n  \"hotkey\": \"Ctrl+\\\"\\\\\\n\xC3\xA9\"\n}");
  EXPECT_EQ(parse_prefs(text), prefs);
}

class PrefsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test's name keep this folder apart from other runs and tests.
    root = std::filesystem::temp_directory_path() /
           ("lirra-prefs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    folders.config = root / "config";
    file = root / "config" / "sg.tessel.lirra.desktop" / "prefs.json";
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  void write(const std::string& text) { test_files::write_file_text(file, text); }
  std::string read() { return test_files::read_file_text(file); }

  std::filesystem::path root, file;
  platform::fake::FakeFolders folders;
};

TEST_F(PrefsOnDisk, LivesInTheIdentifierFolderOfTheConfigHome) { EXPECT_EQ(prefs_path(folders), file); }

TEST_F(PrefsOnDisk, MissingFileGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(load_prefs(folders), Prefs{});
  // Loading a missing file creates nothing, not even the config folder.
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST_F(PrefsOnDisk, UnknownConfigFolderGivesDefaultsAndSavesNothing) {
  folders.config.reset();
  EXPECT_EQ(load_prefs(folders), Prefs{});
  // With no config folder known there is nowhere to save, so the call does nothing.
  save_prefs(folders, Prefs{true, "A"});
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST_F(PrefsOnDisk, InvalidFileGivesDefaultsAndStaysUntilTheNextSave) {
  write(R"({"hotkey": "Alt+K"})");
  EXPECT_EQ(load_prefs(folders), Prefs{});
  // Loading leaves an invalid file as it is; only a save overwrites it.
  EXPECT_EQ(read(), R"({"hotkey": "Alt+K"})");
  save_prefs(folders, Prefs{true, "Alt+K"});
  EXPECT_EQ(read(), "{\n  \"paused\": true,\n  \"hotkey\": \"Alt+K\"\n}");
}

TEST_F(PrefsOnDisk, ExtraKeyIsKeptUntilTheNextSaveThenDropped) {
  const std::string original = "{\"paused\": true, \"hotkey\": \"Alt+K\", \"later\": [1, 2]}";
  write(original);
  const Prefs loaded = load_prefs(folders);
  EXPECT_EQ(loaded, (Prefs{true, "Alt+K"}));
  EXPECT_EQ(read(), original);
  save_prefs(folders, loaded);
  // Saving writes only the two known keys, so the extra one is lost.
  EXPECT_EQ(read(), "{\n  \"paused\": true,\n  \"hotkey\": \"Alt+K\"\n}");
}

TEST_F(PrefsOnDisk, SaveCreatesTheFolderAndReplacesLongerContent) {
  save_prefs(folders, Prefs{false, "Control+Alt+Shift+Super+PageDown"});
  // The shorter second save must replace the whole file, not just overwrite its start.
  save_prefs(folders, Prefs{true, "A"});
  EXPECT_EQ(read(), "{\n  \"paused\": true,\n  \"hotkey\": \"A\"\n}");
  EXPECT_EQ(load_prefs(folders), (Prefs{true, "A"}));
}

TEST_F(PrefsOnDisk, FolderInTheWayIsIgnoredSilently) {
  std::filesystem::create_directories(file);  // prefs.json is a folder: unreadable, unwritable
  EXPECT_EQ(load_prefs(folders), Prefs{});
  save_prefs(folders, Prefs{true, "A"});
  // Neither call fails, and the folder is left in place.
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

}  // namespace
}  // namespace lirra
