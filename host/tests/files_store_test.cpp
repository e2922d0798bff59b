/*
 * Tests FileStore, which receives files into a folder and reads files dropped on the window, using
 * fake folders, picker, file manager and disk. A received file goes through batch, begin (which
 * creates a .lirra-part file in the target folder), append, close (which checks the byte count and
 * flushes) and finish (which renames the part to a free final name); abort, or a finish without
 * close, removes the part. Each test gets a fresh temporary root named after it. The store is
 * built on first use, so a test can first lay down saved preferences or old part files for its
 * constructor to find.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <chrono>
#include <filesystem>

#include "app_config.h"
#include "core/files/file_store.h"
#include "core/files/files_commands.h"
#include "core/files/files_rules.h"
#include "file_text.h"
#include "recording_events.h"
#include "platform/fake/fake_platform.h"

namespace lirra {
namespace {

namespace fs = std::filesystem;
using namespace files_text;

// What the system says when a folder stands where a file is to be written:
// Windows refuses to open a folder as a file as it refuses any access.
#ifdef _WIN32
constexpr const char* kFolderInTheWayText = "Permission denied";
#else
constexpr const char* kFolderInTheWayText = "Is a directory";
#endif

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The directory order is not fixed, so the names are sorted before they are compared with expected
// lists.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The fakes are handed to FileStore by pointer. store_ is declared after them, so it is destroyed
// before they are.
class Store : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("lirra-files-store-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // This clears anything left by an earlier run of the same test before the folders are made.
    fs::remove_all(root);
    fs::create_directories(root);
    folders.config = root / "config";
    folders.download = root / "Downloads";
    // This is the default folder for received files, which prefs_view reports as both folder and
    // defaultFolder.
    inbox = root / "Downloads" / "Lirra";
  }
  void TearDown() override {
    store_.reset();  // its open part files first: Windows removes no file that is still open
    fs::remove_all(root);
  }

  // The store is built lazily, and its constructor reads preferences and sweeps part files. Tests
  // that prepare those files must do so before the first call here. The callback counts how often
  // the store asks for the main window.
  FileStore& store() {
    if (!store_)
      store_ = std::make_unique<FileStore>(
          FilesServices{&folders, &picker, &file_manager, &disk, &events, [this] { ++main_shown; }});
    return *store_;
  }
  // Opens a batch of one file from "Phone" and returns its id.
  std::uint32_t batch() { return store().batch(1, "Phone").json().get<std::uint32_t>(); }
  std::uint32_t begin(std::uint32_t batch_id, const std::string& name, std::uint64_t size) {
    auto result = store().begin(batch_id, name, size);
    EXPECT_FALSE(result.is_error()) << result.error_text();
    return result.json()["handle"].get<std::uint32_t>();
  }
  CommandResult append(std::uint32_t handle, const std::string& text) {
    const Bytes data = bytes_of(text);
    return store().append(handle, data.data(), data.size());
  }
  // One whole file through begin, append, close and finish; its final path.
  fs::path receive(std::uint32_t batch_id, const std::string& name, const std::string& content) {
    const auto handle = begin(batch_id, name, content.size());
    EXPECT_FALSE(append(handle, content).is_error());
    EXPECT_FALSE(store().close(handle).is_error());
    auto result = store().finish(handle);
    EXPECT_FALSE(result.is_error()) << result.error_text();
    return result.json().get<std::string>();
  }
  void drop(const std::vector<fs::path>& paths) { store().files_dropped(paths); }
  // The saved choice of a folder, as an earlier run left it.
  void write_prefs(const fs::path& folder) {
    test_files::write_file_text(root / "config" / config::kIdentifier / "files.json",
                                Json({{"folder", path_text(folder)}, {"ask", false}}).dump());
  }

  // The fakes are public so tests can set answers and failures and read what was recorded.
  fs::path root, inbox;
  platform::fake::FakeFolders folders;
  platform::fake::FakeFolderPicker picker;
  platform::fake::FakeFileManager file_manager;
  platform::fake::FakeDisk disk;
  RecordingEvents events;
  int main_shown = 0;

 private:
  std::unique_ptr<FileStore> store_;
};

// Batch ids and handles come from one counter: the first batch takes 1, its first file takes 2,
// and the next batch takes 3.
TEST_F(Store, TheFirstBatchIsOneAndItsFirstHandleTwo) {
  EXPECT_EQ(batch(), 1u);
  EXPECT_EQ(begin(1, "a.txt", 1), 2u);
  EXPECT_EQ(batch(), 3u);
}

TEST_F(Store, BeginRefusesABatchThatWasNeverOpened) {
  auto result = store().begin(7, "a.txt", 1);
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), kNoBatch);
}

// While it is being written, the file exists only as a part file named after the final name and
// the handle. After finish, the folder holds just the final name.
TEST_F(Store, AFileArrivesUnderItsNameInTheDefaultFolder) {
  const auto id = batch();
  const auto handle = begin(id, "notes.txt", 11);
  const auto parts = names_in(inbox);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].substr(0, 10), "notes.txt.");
  EXPECT_NE(parts[0].find("-" + std::to_string(handle) + ".lirra-part"), std::string::npos);
  EXPECT_FALSE(append(handle, "hello ").is_error());
  EXPECT_FALSE(append(handle, "world").is_error());
  EXPECT_FALSE(store().close(handle).is_error());
  auto final_path = store().finish(handle);
  ASSERT_FALSE(final_path.is_error());
  EXPECT_EQ(final_path.json(), (inbox / "notes.txt").string());
  EXPECT_EQ(names_in(inbox), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(test_files::read_file_text(inbox / "notes.txt"), "hello world");
}

// An append that would pass the announced size is refused whole and writes nothing: with 4
// announced and 2 written, "cde" (5 in total) is refused, "cd" (exactly 4) is taken, and the file
// ends "abcd".
TEST_F(Store, AppendsPastTheAnnouncedSizeAreRefusedWhole) {
  const auto handle = begin(batch(), "a.bin", 4);
  EXPECT_FALSE(append(handle, "ab").is_error());
  auto over = append(handle, "cde");
  ASSERT_TRUE(over.is_error());
  EXPECT_EQ(over.error_text(), kTooMany);
  EXPECT_FALSE(append(handle, "cd").is_error());  // exactly the announced size
  over = append(handle, "e");
  ASSERT_TRUE(over.is_error());
  EXPECT_EQ(over.error_text(), kTooMany);
  EXPECT_FALSE(store().close(handle).is_error());
  const fs::path saved = store().finish(handle).json().get<std::string>();
  EXPECT_EQ(test_files::read_file_text(saved), "abcd");
}

TEST_F(Store, AnEmptyFileNeedsNoAppend) {
  const auto saved = receive(batch(), "empty.txt", "");
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(fs::file_size(saved), 0u);
}

// A close before the announced size is reached answers kShort and keeps the handle open. Once all
// 3 bytes arrive, close succeeds. After that even an empty append answers kClosed.
TEST_F(Store, AShortCloseKeepsTheFileOpenForMoreBytes) {
  const auto handle = begin(batch(), "a.bin", 3);
  EXPECT_FALSE(append(handle, "a").is_error());
  auto result = store().close(handle);
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), kShort);
  EXPECT_FALSE(append(handle, "bc").is_error());
  EXPECT_FALSE(store().close(handle).is_error());
  EXPECT_FALSE(store().close(handle).is_error());  // closing twice is harmless
  result = append(handle, "");
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), kClosed);
}

// The flush happens once, inside the first close. Its failure text is returned, yet the handle
// still counts as closed, so a second close succeeds and does not flush again.
TEST_F(Store, CloseFlushesToDiskAndAFailedFlushStillCloses) {
  const auto handle = begin(batch(), "a.bin", 1);
  EXPECT_FALSE(append(handle, "a").is_error());
  disk.failure = "Input/output error";
  EXPECT_EQ(store().close(handle).error_text(), "Input/output error");
  EXPECT_EQ(disk.flushes, 1);
  EXPECT_EQ(append(handle, "").error_text(), kClosed);
  EXPECT_FALSE(store().close(handle).is_error());
  EXPECT_EQ(disk.flushes, 1);  // nothing left to flush
}

// A finish before close both fails and drops the handle with its part file, so a second finish
// finds no open handle.
TEST_F(Store, FinishWithoutCloseDiscardsThePartFile) {
  const auto handle = begin(batch(), "a.bin", 1);
  EXPECT_FALSE(append(handle, "a").is_error());
  auto result = store().finish(handle);
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), kNotClosed);
  EXPECT_TRUE(names_in(inbox).empty());
  result = store().finish(handle);
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), kNotOpen);
}

TEST_F(Store, UnknownHandlesAreNotOpen) {
  // Handle 9 was never given out. Abort still succeeds on it, while append, close and finish
  // answer kNotOpen.
  for (auto result : {append(9, "x"), store().close(9), store().finish(9)}) {
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error_text(), kNotOpen);
  }
  EXPECT_FALSE(store().abort(9).is_error());
}

// The existing "photo.jpg" takes the plain name, so the three arrivals take numbers 1 to 3 in
// order and the original content is left as it was.
TEST_F(Store, ThreeOfTheSameNameAreNumbered) {
  test_files::write_file_text(inbox / "photo.jpg", "first");
  const auto id = batch();
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(receive(id, "photo.jpg", std::to_string(i)), inbox / ("photo (" + std::to_string(i) + ").jpg"));
  EXPECT_EQ(test_files::read_file_text(inbox / "photo.jpg"), "first");
  EXPECT_EQ(test_files::read_file_text(inbox / "photo (2).jpg"), "2");
}

TEST_F(Store, UnsafeNamesStayInTheBatchFolder) {
  const auto id = batch();
  // Only the last path component is kept, and a backslash also counts as a separator. Names made
  // only of dots become "file", and the second such name becomes "file (1)".
  for (const std::string name : {"../../escape.txt", "/etc/evil.txt", "..", "...", "a\\..\\..\\b.txt"}) {
    const fs::path saved = receive(id, name, "x");
    EXPECT_EQ(saved.parent_path(), inbox) << name;
  }
  EXPECT_FALSE(fs::exists(root / "escape.txt"));
  EXPECT_EQ(names_in(inbox), (std::vector<std::string>{"b.txt", "escape.txt", "evil.txt", "file", "file (1)"}));
}

TEST_F(Store, AbortRemovesThePartFile) {
  const auto handle = begin(batch(), "a.bin", 10);
  EXPECT_FALSE(append(handle, "abc").is_error());
  EXPECT_FALSE(store().abort(handle).is_error());
  EXPECT_TRUE(names_in(inbox).empty());
  EXPECT_EQ(store().close(handle).error_text(), kNotOpen);
}

// With a plain file at Downloads, the inbox cannot be made. The error names the folder and adds
// the system's text.
TEST_F(Store, AFolderItCannotCreateIsNamed) {
  test_files::write_file_text(root / "Downloads", "a file where the folder should be");
  auto result = store().begin(batch(), "a.txt", 1);
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), "Lirra can't use " + inbox.string() + ": Not a directory");
}

#ifndef _WIN32
// A disk that fills up: the system refuses writes past a size limit (a
// per-process file size limit, which Windows does not have).
TEST_F(Store, AWriteThatDoesNotFitFailsWithTheSystemsTextAndLeavesNothingAfterAbort) {
  // 3 MiB is announced, so the size check does not refuse the second MiB before the system does.
  const auto handle = begin(batch(), "big.bin", 3 << 20);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the test
  // process.
  const auto old_signal = signal(SIGXFSZ, SIG_IGN);
  rlimit tight = old;
  // The limit is 1 MiB, so the first 1 MiB block fits exactly and the second one fails.
  tight.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &tight);
  const std::string block(1 << 20, 'x');
  const auto first = append(handle, block);
  const auto second = append(handle, block);
  // The limit and the signal handler are restored before any ASSERT, since a failing ASSERT
  // returns early and would leave them set for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_signal);
  EXPECT_FALSE(first.is_error());
  ASSERT_TRUE(second.is_error());
  EXPECT_EQ(second.error_text(), "File too large");
  // Only the first MiB was counted, so close sees 1 of 3 MiB and answers kShort.
  EXPECT_EQ(store().close(handle).error_text(), kShort);  // the failed bytes were not counted
  EXPECT_FALSE(store().abort(handle).is_error());
  EXPECT_TRUE(names_in(inbox).empty());
}
#endif

// An append command needs a body before anything else, then a valid "Lirra-Handle" header. The
// header is read with the same rules as parse_handle_header, so "lirra-handle: +2" is accepted.
TEST_F(Store, AppendsThroughTheCommandNeedBytesAndAHandle) {
  const auto handle = begin(batch(), "a.bin", 8);
  CommandCall call;
  EXPECT_EQ(store().append(call).error_text(), kExpectedBytes);
  call.has_body = true;
  call.body = bytes_of("abcd");
  for (const std::string bad : {"12a", "-1", ""}) {
    call.headers = {{"Lirra-Handle", bad}};
    EXPECT_EQ(store().append(call).error_text(), kNoHandle) << bad;
  }
  call.headers.clear();
  EXPECT_EQ(store().append(call).error_text(), kNoHandle);
  call.headers = {{"lirra-handle", "+" + std::to_string(handle)}};
  EXPECT_FALSE(store().append(call).is_error());
}

// Only dropped paths can be read. A read past the end is clipped ("89" from offset 8), and an
// offset at or beyond the end gives empty bytes, not an error. The path is matched as written, so
// the same file reached through "." is refused.
TEST_F(Store, ReadsOnlyDroppedFiles) {
  test_files::write_file_text(root / "dropped.txt", "0123456789");
  test_files::write_file_text(root / "other.txt", "secret");
  auto refused = store().read(root / "other.txt", 0, 10);
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error_text(), kOnlyDropped);
  drop({root / "dropped.txt"});
  auto part = store().read(root / "dropped.txt", 3, 4);
  ASSERT_TRUE(part.is_bytes());
  EXPECT_EQ(part.data(), bytes_of("3456"));
  EXPECT_EQ(store().read(root / "dropped.txt", 8, 100).data(), bytes_of("89"));
  EXPECT_TRUE(store().read(root / "dropped.txt", 10, 100).data().empty());
  EXPECT_TRUE(store().read(root / "dropped.txt", 1ull << 62, 100).data().empty());
  EXPECT_EQ(store().read(root / "." / "dropped.txt", 0, 1).error_text(), kOnlyDropped);
}

// A 17 MiB file read with a length of 20,000,000 returns 16,777,216 bytes, which is 16 MiB.
TEST_F(Store, AReadReturnsAtMostSixteenMebibytes) {
  std::filesystem::create_directories(root);
  test_files::write_file_text(root / "large.bin", "");
  fs::resize_file(root / "large.bin", 17u << 20);
  drop({root / "large.bin"});
  auto result = store().read(root / "large.bin", 0, 20000000);
  ASSERT_TRUE(result.is_bytes());
  EXPECT_EQ(result.data().size(), 16777216u);
}

TEST_F(Store, ADroppedFileThatWentAwayAnswersTheSystemsText) {
  test_files::write_file_text(root / "gone.txt", "x");
  drop({root / "gone.txt"});
  fs::remove(root / "gone.txt");
  // A dropped file removed later still passes the dropped check; the read then fails with the
  // system's own text.
  EXPECT_EQ(store().read(root / "gone.txt", 0, 1).error_text(), "No such file or directory");
}

// The folder, the missing file and the link to a folder are left out. A link to a file is kept
// under its own path and name with its target's size of 3, and it can be read later. One event
// goes to the "main" window.
TEST_F(Store, ADropKeepsOnlyRegularFiles) {
  test_files::write_file_text(root / "a.txt", "abc");
  fs::create_directories(root / "folder");
  std::error_code no_links;
  fs::create_symlink(root / "a.txt", root / "link-to-a", no_links);
  if (!no_links) fs::create_directory_symlink(root / "folder", root / "link-to-folder", no_links);
  // Windows lets only administrators and developer mode make links.
  if (no_links) GTEST_SKIP() << "this system made no symbolic link: " << no_links.message();
  drop({root / "folder", root / "a.txt", root / "missing.txt", root / "link-to-folder", root / "link-to-a"});
  ASSERT_EQ(events.sent.size(), 1u);
  EXPECT_EQ(events.sent[0].name, "lirra://files-dropped");
  EXPECT_EQ(events.sent[0].target, std::optional<std::string>("main"));
  const Json expected = Json::array({Json{{"path", (root / "a.txt").string()}, {"name", "a.txt"}, {"size", 3}},
                                     Json{{"path", (root / "link-to-a").string()}, {"name", "link-to-a"}, {"size", 3}}});
  EXPECT_EQ(events.sent[0].payload, expected);
  EXPECT_TRUE(store().read(root / "link-to-a", 0, 3).is_bytes());
  EXPECT_TRUE(store().read(root / "folder", 0, 3).is_error());
}

// Even when nothing usable is dropped, the page still gets one event with an empty list.
TEST_F(Store, ADropOfNothingUsableStillTellsThePage) {
  fs::create_directories(root / "folder");
  drop({root / "folder"});
  ASSERT_EQ(events.sent.size(), 1u);
  EXPECT_EQ(events.sent[0].payload, Json::array());
}

// A file already in the inbox was not saved by this store and cannot be revealed. When the file
// manager fails, its text is returned, and the fake still records the call, so it has been shown
// twice.
TEST_F(Store, RevealsOnlyFilesItSaved) {
  test_files::write_file_text(inbox / "old.txt", "x");
  EXPECT_EQ(store().reveal(inbox / "old.txt").error_text(), kOnlySaved);
  const auto saved = receive(batch(), "new.txt", "y");
  EXPECT_FALSE(store().reveal(saved).is_error());
  EXPECT_EQ(file_manager.shown, std::vector<fs::path>{saved});
  file_manager.failure = "No such file or directory";
  EXPECT_EQ(store().reveal(saved).error_text(), "No such file or directory");
  EXPECT_EQ(file_manager.shown.size(), 2u);
}

// With asking on, each batch shows the main window and then prompts, even when the prompt is
// cancelled, so main_shown is 2. The newline in "Pixel\n7" is removed by the sender-name cleaning,
// which gives "Pixel7". The title says "a File" for one file and "3 Files" for three.
TEST_F(Store, AnAskingBatchShowsTheWindowAndPromptsForAFolder) {
  EXPECT_FALSE(store().set_prefs(true, false).is_error());
  picker.answer.reset();
  auto cancelled = store().batch(1, "Pixel\n7");
  EXPECT_TRUE(cancelled.json().is_null());
  picker.answer = root / "chosen";
  auto id = store().batch(3, "Pixel 7");
  EXPECT_EQ(id.json(), 1);  // a cancelled prompt used up no id
  EXPECT_EQ(picker.titles, (std::vector<std::string>{"Save a File From Pixel7", "Save 3 Files From Pixel 7"}));
  EXPECT_EQ(main_shown, 2);
  EXPECT_EQ(receive(1, "a.txt", "a"), root / "chosen" / "a.txt");
  // The folder served that batch only.
  EXPECT_EQ(store().prefs_view()["folder"], inbox.string());
}

// choose_folder saves files.json at once, as two-space-indented JSON. set_prefs with reset writes
// a null folder and falls back to the default. A cancelled prompt answers null.
TEST_F(Store, PrefsAreSavedAndShownAsAView) {
  const Json start = store().prefs_view();
  EXPECT_EQ(start.dump(), Json({{"folder", inbox.string()}, {"defaultFolder", inbox.string()}, {"ask", false}}).dump());
  picker.answer = root / "mine";
  auto chosen = store().choose_folder();
  EXPECT_EQ(picker.titles, std::vector<std::string>{"Save Received Files To"});
  EXPECT_EQ(chosen.json()["folder"], (root / "mine").string());
  const auto file = root / "config" / config::kIdentifier / "files.json";
  EXPECT_EQ(test_files::read_file_text(file),
            "{\n  \"folder\": " + Json(path_text(root / "mine")).dump() + ",\n  \"ask\": false\n}");
  EXPECT_EQ(receive(batch(), "b.txt", "b"), root / "mine" / "b.txt");
  auto reset = store().set_prefs(true, true);
  EXPECT_EQ(reset.json().dump(), Json({{"folder", inbox.string()}, {"defaultFolder", inbox.string()}, {"ask", true}}).dump());
  EXPECT_EQ(test_files::read_file_text(file), "{\n  \"folder\": null,\n  \"ask\": true\n}");
  picker.answer.reset();
  EXPECT_TRUE(store().choose_folder().json().is_null());
}

TEST_F(Store, AFailedSaveKeepsTheNewValuesInMemory) {
  // A directory named files.json makes the save fail with the system's text, yet the new ask value
  // is kept in memory.
  fs::create_directories(root / "config" / config::kIdentifier / "files.json");
  auto result = store().set_prefs(true, false);
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), kFolderInTheWayText);
  EXPECT_EQ(store().prefs_view()["ask"], true);
}

TEST_F(Store, StartupLoadsTheChosenFolder) {
  write_prefs(root / "kept");
  EXPECT_EQ(receive(batch(), "c.txt", "c"), root / "kept" / "c.txt");
}

// At startup, part files older than a day (25 hours here) are removed from the chosen folder and
// from the default inbox. A part file one hour old stays, as do old files that are not part files
// and anything inside subfolders.
TEST_F(Store, StartupSweepsDayOldPartFilesFromBothFolders) {
  const auto chosen = root / "chosen";
  write_prefs(chosen);
  const auto now = fs::file_time_type::clock::now();
  const auto age = [&](const fs::path& file, std::chrono::hours hours) {
    test_files::write_file_text(file, "x");
    fs::last_write_time(file, now - hours);
  };
  age(chosen / "a.jpg.1-2.lirra-part", std::chrono::hours(25));
  age(chosen / "b.jpg.1-3.lirra-part", std::chrono::hours(1));
  age(inbox / "c.jpg.1-4.lirra-part", std::chrono::hours(25));
  age(inbox / "old-photo.jpg", std::chrono::hours(100));
  age(inbox / "sub" / "d.jpg.1-5.lirra-part", std::chrono::hours(25));
  store();
  EXPECT_EQ(names_in(chosen), std::vector<std::string>{"b.jpg.1-3.lirra-part"});
  EXPECT_EQ(names_in(inbox), (std::vector<std::string>{"old-photo.jpg", "sub"}));
  EXPECT_TRUE(fs::exists(inbox / "sub" / "d.jpg.1-5.lirra-part"));
}

// The commands as the page calls them: argument checks and the handle flow.
class InlineWorkers final : public WorkerPool {
 public:
  void run(std::function<void()> task, std::function<void()> then_on_ui) override {
    task();
    then_on_ui();
  }
};

TEST_F(Store, TheCommandsCarryAWholeFile) {
  InlineWorkers workers;
  Dispatcher dispatcher(workers);
  install_files_commands(dispatcher, store());
  // The answer is read right after dispatch, which works only because InlineWorkers has already
  // run the callback.
  const auto call = [&](const std::string& name, Json args) {
    std::optional<CommandResult> answer;
    CommandCall c;
    c.args = std::move(args);
    dispatcher.dispatch(name, c, [&](CommandResult r) { answer = std::move(r); });
    return *answer;
  };
  // The numeric arguments are range-checked before the store sees them: a negative batch or a
  // fractional size is refused with the allowed range. The file begun after batch 1 gets handle 2.
  EXPECT_EQ(call("files_batch", {{"count", 1}, {"from", "Phone"}}).json(), 1);
  EXPECT_EQ(call("files_begin", {{"batch", -1}, {"name", "x"}, {"size", 1}}).error_text(),
            "command files_begin: argument batch must be a whole number from 0 to 4294967295");
  EXPECT_EQ(call("files_begin", {{"batch", 1}, {"name", "x"}, {"size", 1.5}}).error_text(),
            "command files_begin: argument size must be a whole number from 0 to 18446744073709551615");
  EXPECT_EQ(call("files_begin", {{"batch", 1}, {"name", "x.txt"}, {"size", 2}}).json(), Json({{"handle", 2}}));
  // files_append takes its handle from a header and its data from the body, not from JSON
  // arguments.
  CommandCall bytes;
  bytes.has_body = true;
  bytes.body = bytes_of("hi");
  bytes.headers = {{"Lirra-Handle", "2"}};
  std::optional<CommandResult> appended;
  dispatcher.dispatch("files_append", bytes, [&](CommandResult r) { appended = std::move(r); });
  EXPECT_TRUE(appended && !appended->is_error());
  EXPECT_TRUE(call("files_close", {{"handle", 2}}).json().is_null());
  const auto saved = call("files_finish", {{"handle", 2}}).json().get<std::string>();
  EXPECT_EQ(test_files::read_file_text(saved), "hi");
  EXPECT_TRUE(call("files_reveal", {{"path", saved}}).json().is_null());
  // The file was saved by the store, not dropped, so reading it is refused.
  EXPECT_EQ(call("files_read", {{"path", saved}, {"offset", 0}, {"length", 2}}).error_text(), kOnlyDropped);
  EXPECT_EQ(call("files_prefs", Json::object()).json()["ask"], false);
  EXPECT_EQ(call("files_set_prefs", {{"ask", true}, {"reset", false}}).json()["ask"], true);
  EXPECT_TRUE(call("files_abort", {{"handle", 99}}).json().is_null());
}

}  // namespace
}  // namespace lirra
