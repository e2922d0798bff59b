/*
 * Checks files.json, the received-files preferences. parse_files_prefs accepts only a JSON object
 * with a boolean ask and a folder that is a string, null or absent, with no duplicate top-level
 * keys and no byte-order mark; serialise_files_prefs writes a fixed two-field form. The on-disk
 * tests save and load through the config folder's identifier subfolder. There an invalid file
 * loads as defaults, a failed save returns the system's error text, and no config folder means
 * nothing is saved or loaded.
 */
#include <gtest/gtest.h>

#include "app_config.h"
#include "core/files/files_prefs.h"
#include "file_text.h"
#include "platform/fake/fake_platform.h"

namespace lirra {
namespace {

struct PrefsCase {
  std::string text;
  // Expected folder when the text parses, nothing when it has no folder or is invalid.
  std::optional<std::string> folder;  // of a valid file
  bool valid;
  bool ask = false;
};

class FilesJson : public testing::TestWithParam<PrefsCase> {};

TEST_P(FilesJson, IsReadStrictly) {
  const auto& c = GetParam();
  const auto prefs = parse_files_prefs(c.text);
  ASSERT_EQ(prefs.has_value(), c.valid) << c.text;
  if (!prefs) return;
  EXPECT_EQ(prefs->ask, c.ask);
  // Compares folders as strings, with a missing folder as nothing on both sides.
  EXPECT_EQ(prefs->folder ? std::optional<std::string>(prefs->folder->string()) : std::nullopt, c.folder);
}

// Duplicate keys are refused only at the top level: the last row repeats ask inside inner and
// still parses, and unknown keys of any shape are ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, FilesJson,
    testing::Values(PrefsCase{R"({"folder": "/data/in", "ask": true})", "/data/in", true, true},
                    PrefsCase{R"({"ask": false})", std::nullopt, true, false},
                    PrefsCase{R"({"folder": null, "ask": true, "extra": [1, {"x": 2}]})", std::nullopt, true, true},
                    PrefsCase{R"({"folder": "/data/in"})", std::nullopt, false},
                    PrefsCase{R"({"folder": "/a", "ask": "yes"})", std::nullopt, false},
                    PrefsCase{R"({"folder": 7, "ask": true})", std::nullopt, false},
                    PrefsCase{R"({"ask": true, "ask": false})", std::nullopt, false},
                    PrefsCase{R"([{"ask": true}])", std::nullopt, false}, PrefsCase{"", std::nullopt, false},
                    PrefsCase{R"({"ask": true)", std::nullopt, false},
                    PrefsCase{"\xEF\xBB\xBF{\"ask\": true}", std::nullopt, false},
                    PrefsCase{R"({"inner": {"ask": 1, "ask": 2}, "ask": true})", std::nullopt, true, true}));

TEST(FilesJson, IsWrittenExactly) {
  EXPECT_EQ(serialise_files_prefs(FilesPrefs{std::filesystem::path("/home/u/In"), true}),
            "{\n  \"folder\": \"/home/u/In\",\n  \"ask\": true\n}");
  EXPECT_EQ(serialise_files_prefs(FilesPrefs{}), "{\n  \"folder\": null,\n  \"ask\": false\n}");
}

class FilesJsonOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test and cleared first, so tests share no files and inherit none
    // from an earlier run.
    root = std::filesystem::temp_directory_path() /
           ("lirra-files-prefs-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root);
    folders.config = root / "config";
    folders.download = root / "Downloads";
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  platform::fake::FakeFolders folders;
};

TEST_F(FilesJsonOnDisk, RoundTripsThroughTheConfigFolder) {
  const FilesPrefs prefs{root / "chosen", true};
  EXPECT_EQ(save_files_prefs(folders, prefs), std::nullopt);
  // The file lives in a subfolder named by config::kIdentifier under the config folder.
  const auto file = root / "config" / config::kIdentifier / "files.json";
  EXPECT_EQ(test_files::read_file_text(file), serialise_files_prefs(prefs));
  const FilesPrefs loaded = load_files_prefs(folders);
  EXPECT_EQ(loaded.folder, prefs.folder);
  EXPECT_TRUE(loaded.ask);
}

TEST_F(FilesJsonOnDisk, AFolderWithoutAskGivesTheDefaults) {
  test_files::write_file_text(root / "config" / config::kIdentifier / "files.json", R"({"folder": "/elsewhere"})");
  const FilesPrefs loaded = load_files_prefs(folders);
  // A file without ask is invalid as a whole, so its folder is dropped too.
  EXPECT_EQ(loaded.folder, std::nullopt);
  EXPECT_FALSE(loaded.ask);
}

TEST_F(FilesJsonOnDisk, TheDefaultFolderIsLirraInDownloads) {
  EXPECT_EQ(default_received_folder(folders), root / "Downloads" / "Lirra");
  folders.download.reset();
  // With no downloads folder, the default falls back to Lirra under the current working directory.
  EXPECT_EQ(default_received_folder(folders), std::filesystem::current_path() / "Lirra");
}

TEST_F(FilesJsonOnDisk, AnUnwritableFileAnswersTheSystemsText) {
  // The file's place is taken by a folder.
  std::filesystem::create_directories(root / "config" / config::kIdentifier / "files.json");
  const auto failure = save_files_prefs(folders, FilesPrefs{});
  ASSERT_TRUE(failure);
#ifdef _WIN32
  EXPECT_EQ(*failure, "Permission denied");  // Windows refuses to open a folder as a file as it refuses any access
#else
  EXPECT_EQ(*failure, "Is a directory");
#endif
}

TEST_F(FilesJsonOnDisk, WithoutAConfigFolderNothingIsLoadedOrSaved) {
  folders.config.reset();
  // Saving with no config folder reports no failure, and loading gives the default ask of false.
  EXPECT_EQ(save_files_prefs(folders, FilesPrefs{std::nullopt, true}), std::nullopt);
  EXPECT_FALSE(load_files_prefs(folders).ask);
}

}  // namespace
}  // namespace lirra
