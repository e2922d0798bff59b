/*
 * Tests how the folders for pasted files are chosen and prepared. paste_root picks the root,
 * fresh_paste_folder makes a private folder for each paste under it, remove_old_pastes deletes
 * day-old paste folders, and new_paste_folder cleans up and then makes one. Each test builds its
 * own Places in a temporary folder and reads back the fake private-folder service's record of
 * which folders it closed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/paste_folder.h"
#include "platform/fake/fake_platform.h"

namespace lirra {
namespace {

namespace fs = std::filesystem;

// A fixed clock reading in milliseconds, so ages are measured against a known now instead of the
// real time.
constexpr std::int64_t kNow = 1'700'000'000'000;
// One day in milliseconds: 86,400,000.
constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;

struct Places {
  // A random suffix keeps runs that overlap from sharing a folder.
  fs::path base = fs::temp_directory_path() / ("lirra-paste-folder-" + std::to_string(std::random_device{}()));
  platform::fake::FakeFolders folders;
  platform::fake::FakePrivateFolders private_folders;
  Places() { fs::create_directories(base); }
  // Removal takes an error code so a leftover it can't delete doesn't make the destructor throw.
  ~Places() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  fs::path runtime() const { return base / "run"; }
  // The expected cache root nests the identifier folder and Pasted under the cache folder the
  // cases set.
  fs::path cache_root() const { return base / "cache" / "sg.tessel.lirra.desktop" / "Pasted"; }
};

TEST(PasteFolder, TheRootIsThePrivateRuntimeFolderElseTheCache) {
  struct Case {
    const char* what;
    bool has_runtime;
    bool runtime_exists;
    bool runtime_foreign;  // "Lirra" there belongs to another user
    bool has_cache;
    const char* expected;  // "run", "cache" or "" for none
  };
  const Case cases[] = {
      {"runtime folder", true, true, false, true, "run"},
      {"no runtime variable", false, false, false, true, "cache"},
      {"runtime folder missing", true, false, false, true, "cache"},
      {"another user's folder in its place", true, true, true, true, "cache"},
      {"nowhere", false, false, false, false, ""},
  };
  // A fresh Places for each case keeps folders made by one case from steering the next.
  for (const auto& c : cases) {
    Places p;
    if (c.has_runtime) p.folders.run = p.runtime();
    if (c.runtime_exists) fs::create_directories(p.runtime());
    // Marking the root inside the runtime folder as another user's makes paste_root pass over the
    // runtime folder even though it exists.
    if (c.runtime_foreign) p.private_folders.foreign.insert(p.runtime() / "Lirra");
    if (c.has_cache) p.folders.cache = p.base / "cache";
    const auto root = paste_root(p.folders, p.private_folders);
    const std::string expected = c.expected;
    if (expected.empty()) {
      EXPECT_FALSE(root) << c.what;
      continue;
    }
    ASSERT_TRUE(root) << c.what;
    EXPECT_EQ(*root, expected == "run" ? p.runtime() / "Lirra" : p.cache_root()) << c.what;
    // Whichever root is picked must have been closed through the private-folder service and, off
    // Windows, left open only to its owner.
    EXPECT_TRUE(p.private_folders.closed.count(*root)) << c.what;
#ifndef _WIN32
    EXPECT_EQ(fs::status(*root).permissions(), fs::perms::owner_all) << c.what;
#endif
  }
}

TEST(PasteFolder, AnOpenRootOfTheUsersIsClosedBeforeUse) {
  Places p;
  p.folders.run = p.runtime();
  fs::create_directories(p.runtime() / "Lirra");
  fs::permissions(p.runtime() / "Lirra", fs::perms::all);
  ASSERT_EQ(paste_root(p.folders, p.private_folders), p.runtime() / "Lirra");
  EXPECT_TRUE(p.private_folders.closed.count(p.runtime() / "Lirra"));
#ifndef _WIN32
  EXPECT_EQ(fs::status(p.runtime() / "Lirra").permissions(), fs::perms::owner_all);
#endif
}

TEST(PasteFolder, EveryPasteGetsAFolderOfItsOwn) {
  Places p;
  std::set<fs::path> made;
  for (int i = 0; i < 3; ++i) {
    // Three calls with the same time must still give three distinct folders, so a folder's name
    // can't rest on the time alone.
    auto folder = fresh_paste_folder(p.base, kNow, p.private_folders);  // the same millisecond
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), p.base);
    EXPECT_TRUE(p.private_folders.closed.count(*folder));
#ifndef _WIN32
    EXPECT_EQ(fs::status(*folder).permissions(), fs::perms::owner_all);
#endif
    made.insert(*folder);
  }
  EXPECT_EQ(made.size(), 3u);
}

TEST(PasteFolder, FoldersOlderThanADayAreRemovedAndNothingElse) {
  Places p;
  // Ages are kNow minus the leading number: kNow - kDay - 1 is one millisecond past a day and is
  // removed, while kNow - kDay + 1000 is a second short of a day and stays; names not of the
  // number-dash-number form are left alone.
  const std::vector<std::pair<std::string, bool>> entries = {
      {std::to_string(kNow - kDay - 1) + "-0", false},   // a day and a moment
      {std::to_string(kNow - 2 * kDay) + "-12", false},
      {std::to_string(kNow - kDay + 1000) + "-0", true},  // not quite a day
      {std::to_string(kNow) + "-3", true},
      {"notes", true},                                   // not a paste folder's name
      {"12-ab", true},
      {"-5", true},
  };
  for (const auto& [name, _] : entries) {
    fs::create_directories(p.base / name);
    // Each folder holds a file, so removal has to take folders that aren't empty.
    std::ofstream(p.base / name / "lirra.png") << "x";
  }
  remove_old_pastes(p.base, kNow);
  for (const auto& [name, kept] : entries) EXPECT_EQ(fs::exists(p.base / name), kept) << name;
}

TEST(PasteFolder, NewPasteFolderCleansUpAndMakesOne) {
  Places p;
  p.folders.run = p.runtime();
  fs::create_directories(p.runtime());
  const auto old = p.runtime() / "Lirra" / (std::to_string(kNow - 3 * kDay) + "-0");
  ASSERT_TRUE(paste_root(p.folders, p.private_folders));
  // The old folder is made only after paste_root has created the root, so new_paste_folder finds
  // it there to remove.
  fs::create_directories(old);
  const auto folder = new_paste_folder(p.folders, p.private_folders, kNow);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->parent_path(), p.runtime() / "Lirra");
  EXPECT_FALSE(fs::exists(old));
}

}  // namespace
}  // namespace lirra
