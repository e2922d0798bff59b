/*
 * Drives pick_paste and copy_to_clipboard through a Paste fixture built from fakes: clipboard,
 * image codec, key injector and window list. Its hide and wait callbacks log into steps, and its
 * folder maker makes each paste folder under a fresh temp root. The tests pin down what lands on
 * the clipboard and which file a picture is written to. They also check whether the target is
 * activated and keys typed, and the order of hiding and waiting. Finally, they check that
 * last_paste_seq matches the clipboard's sequence, so ClipWatch passes over the program's own
 * pastes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/base64.h"
#include "core/clip_watch.h"
#include "core/paste_back.h"
#include "core/paste_folder.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_clipboard.h"

namespace lirra {
namespace {

namespace fs = std::filesystem;
using platform::fake::FakeClipboard;
using platform::fake::FakeImageCodec;
using platform::fake::FakeKeyInjector;

class RecordingWindows final : public platform::ActiveWindow {
 public:
  // No window is ever reported active; activate records every id it is given and fails only for
  // kGone.
  std::optional<std::uint64_t> active() override { return std::nullopt; }
  bool activate(std::uint64_t window) override {
    activated.push_back(window);
    return window != kGone;
  }
  static constexpr std::uint64_t kGone = 0xdead;
  std::vector<std::uint64_t> activated;
};

struct Paste {
  // The random suffix keeps fixtures from sharing a root; the destructor removes the whole root.
  fs::path temp = fs::temp_directory_path() / ("lirra-paste-" + std::to_string(std::random_device{}()));
  State state;
  FakeClipboard clipboard;
  FakeImageCodec codec;
  RecordingWindows windows;
  FakeKeyInjector keys;
  std::vector<std::string> steps;  // the order in which things happened
  platform::fake::FakePrivateFolders private_folders;
  std::vector<fs::path> folders;  // every paste folder handed out
  // The clock never advances, so every folder in one fixture is made for the same millisecond.
  std::int64_t clock = 1'700'000'000'000;
  PasteServices services{clipboard, codec, &windows, &keys,
                         [this]() -> std::optional<fs::path> {
                           // Errors are ignored here: if the root cannot be made,
                           // fresh_paste_folder fails and nothing is returned, which the blocked
                           // case relies on.
                           std::error_code ignored;
                           fs::create_directories(temp, ignored);
                           auto folder = fresh_paste_folder(temp, clock, private_folders);
                           // Only folders actually made are recorded.
                           if (folder) folders.push_back(*folder);
                           return folder;
                         },
                         [this] { steps.push_back("hide"); },
                         [this](std::chrono::milliseconds ms) { steps.push_back("wait " + std::to_string(ms.count())); }};

  ~Paste() {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
  }
  // Parses the arguments as JSON and runs pick_paste with this fixture's state and services.
  CommandResult run(const std::string& args) { return pick_paste(Json::parse(args), state, services); }
};

TEST(PickPaste, TextGoesOnTheClipboardAndIsTypedIntoTheTarget) {
  Paste p;
  p.state.paste_target.set(42);
  auto result = p.run(R"({"text":"Thanks, talk soon!"})");
  ASSERT_FALSE(result.is_error()) << result.error_text();
  EXPECT_EQ(result.json(), true);
  EXPECT_EQ(p.clipboard.text, "Thanks, talk soon!");
  EXPECT_EQ(p.state.last_paste_seq.load(), p.clipboard.sequence());
  EXPECT_EQ(p.windows.activated, std::vector<std::uint64_t>{42});
  // Hiding comes first, then a 150 ms wait, before the key press.
  EXPECT_EQ(p.steps, (std::vector<std::string>{"hide", "wait 150"}));
  EXPECT_EQ(p.keys.presses, 1);
  // The target stays for the next paste.
  EXPECT_EQ(p.state.paste_target.get(), 42u);
}

TEST(PickPaste, Outcomes) {
  struct Case {
    const char* what;
    std::string args;
    std::optional<std::uint64_t> target;
    bool keys_sent;
    Json answer;             // when it resolves
    std::string error;       // when it rejects
    std::optional<std::string> clipboard_text;
  };
  // No target means no key press and an answer of false. keys_sent false lets the injector press
  // once but report a short send, so the answer is false. A gone target is still typed into and
  // answers true, and an empty text is pasted in preference to the picture beside it.
  const Case cases[] = {
      {"no target remembered", R"({"text":"hello"})", std::nullopt, true, false, "", "hello"},
      {"fewer than four key events", R"({"text":"hello"})", 7, false, false, "", "hello"},
      {"target window gone: keys still typed", R"({"text":"hello"})", RecordingWindows::kGone, true, true, "", "hello"},
      {"empty text wins over a picture", R"({"text":"","base64":"R0lGODlh"})", 7, true, true, "", ""},
      {"nothing to paste", R"({})", 7, true, nullptr, "Lirra couldn't use the clipboard", std::nullopt},
      {"malformed base64", R"({"base64":"R0lGODlh="})", 7, true, nullptr, "Invalid padding", std::nullopt},
      {"a foreign character", R"({"base64":"R0l*"})", 7, true, nullptr, "Invalid symbol 42, offset 3.", std::nullopt},
  };
  for (const auto& c : cases) {
    Paste p;
    p.state.paste_target.set(c.target);
    p.keys.all_sent = c.keys_sent;
    auto result = p.run(c.args);
    // On every rejection no key is pressed, last_paste_seq stays 0 and the clipboard is never
    // written; the base64 errors carry the decoder's own text.
    if (!c.error.empty()) {
      ASSERT_TRUE(result.is_error()) << c.what;
      EXPECT_EQ(result.error_text(), c.error) << c.what;
      EXPECT_EQ(p.keys.presses, 0) << c.what;
      EXPECT_EQ(p.state.last_paste_seq.load(), 0u) << c.what;
    } else {
      ASSERT_FALSE(result.is_error()) << c.what << ": " << result.error_text();
      EXPECT_EQ(result.json(), c.answer) << c.what;
      // A key press happens only when a target is remembered.
      EXPECT_EQ(p.keys.presses, c.target ? 1 : 0) << c.what;
    }
    EXPECT_EQ(p.clipboard.text, c.clipboard_text) << c.what;
    // In every case Quick Pick is hidden first.
    EXPECT_EQ(p.steps.front(), "hide") << c.what;  // hidden first, whatever follows
  }
}

// Where the clipboard is set while Quick Pick has the keyboard (Wayland), or
// where nothing can type the keystroke, the content is placed before Quick
// Pick hides; with nothing to type, Quick Pick stays open so that the page can
// say "Copied — press Ctrl+V", and the answer is false.
TEST(PickPaste, OrderWhenPlacingFirstOrWithoutKeystrokes) {
  struct Case {
    const char* what;
    bool place_before_hiding;
    bool keyboard;
    std::vector<std::string> steps;  // "hide" records what the clipboard held then
    Json answer;
    int presses;
  };
  const Case cases[] = {
      {"Wayland with a virtual keyboard", true, true, {"hide with hello", "wait 150"}, true, 1},
      {"Wayland without a way to type", true, false, {}, false, 0},
      {"X11 without a way to type", false, false, {}, false, 0},
      {"X11 with XTest", false, true, {"hide with nothing", "wait 150"}, true, 1},
  };
  for (const auto& c : cases) {
    Paste p;
    p.state.paste_target.set(7);
    p.services.place_before_hiding = c.place_before_hiding;
    // A null key injector stands for no way to type; those cases log neither hide nor wait and
    // answer false.
    if (!c.keyboard) p.services.keys = nullptr;
    // Replaced so that each hide records what the clipboard held at that moment, which tells
    // placing before hiding from placing after.
    p.services.hide_pick = [&p] { p.steps.push_back("hide with " + p.clipboard.text.value_or("nothing")); };
    auto result = p.run(R"({"text":"hello"})");
    ASSERT_FALSE(result.is_error()) << c.what;
    EXPECT_EQ(result.json(), c.answer) << c.what;
    EXPECT_EQ(p.steps, c.steps) << c.what;
    EXPECT_EQ(p.keys.presses, c.presses) << c.what;
    EXPECT_EQ(p.clipboard.text, "hello") << c.what;
    // In all four cases the text is on the clipboard and marked as the program's own.
    EXPECT_EQ(p.state.last_paste_seq.load(), p.clipboard.sequence()) << c.what;
  }
  // A failed placement still takes Quick Pick away, as on every other failure.
  Paste failed;
  failed.services.place_before_hiding = true;
  failed.clipboard.refuse_writes = true;
  EXPECT_TRUE(failed.run(R"({"text":"x"})").is_error());
  // The failed placement logs just "hide", with no wait after it.
  EXPECT_EQ(failed.steps, std::vector<std::string>{"hide"});
}

TEST(PickPaste, ClipboardFailuresAreReported) {
  Paste p;
  p.state.paste_target.set(1);
  p.clipboard.refuse_writes = true;
  EXPECT_EQ(p.run(R"({"text":"x"})").error_text(), "Lirra couldn't use the clipboard");
  EXPECT_EQ(p.run(R"({"base64":"R0lGODlh"})").error_text(), "Lirra couldn't use the clipboard");

  Paste no_folder;
  // A folder maker that returns nothing also ends in the generic clipboard error.
  no_folder.services.fresh_folder = [] { return std::nullopt; };
  EXPECT_EQ(no_folder.run(R"({"base64":"R0lGODlh"})").error_text(), "Lirra couldn't use the clipboard");

  // The paste's folder cannot be made: a file stands in the root's place.
  Paste blocked;
  fs::create_directories(blocked.temp.parent_path());
  // temp is made as a file, so create_directories under it fails and no paste folder can be made.
  std::ofstream(blocked.temp) << "in the way";
  EXPECT_EQ(blocked.run(R"({"base64":"R0lGODlh"})").error_text(), "Lirra couldn't use the clipboard");
}

TEST(PickPaste, PicturesAreWrittenIntoTheLirraFolderAndOfferedWithAPng) {
  const std::string gif = "GIF89a animated";
  const auto picture = FakeImageCodec::picture(2, 1, 3);
  struct Case {
    const char* what;
    std::optional<std::string> name;
    std::string bytes;
    std::string file;
    std::optional<FakeClipboard::Data> png;
  };
  const Case cases[] = {
      {"the name the page gives", "lirra.gif", gif, "lirra.gif", std::nullopt},
      {"no name: lirra.png", std::nullopt, std::string(picture.begin(), picture.end()), "lirra.png",
       FakeImageCodec::png_of(picture)},
      {"a PNG is offered as it is", "x.png", "\x89PNG\r\n\x1A\n rest", "x.png",
       FakeClipboard::Data{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', ' ', 'r', 'e', 's', 't'}},
      {"separators never leave the folder", "../../../etc/evil.png", gif, "evil.png", std::nullopt},
      {"dots alone", "..", gif, "file", std::nullopt},
  };
  for (const auto& c : cases) {
    Paste p;
    p.state.paste_target.set(9);
    // The bytes go in base64-encoded, with an optional name.
    Json args = {{"base64", base64_encode(Bytes(c.bytes.begin(), c.bytes.end()))}};
    if (c.name) args["name"] = *c.name;
    auto result = pick_paste(args, p.state, p.services);
    ASSERT_FALSE(result.is_error()) << c.what << ": " << result.error_text();
    EXPECT_EQ(result.json(), true) << c.what;
    ASSERT_EQ(p.folders.size(), 1u) << c.what;
    // The file goes into the one folder made for this paste, under the cleaned name: a path is cut
    // to its last part, "evil.png", and ".." becomes "file".
    const fs::path expected = p.folders[0] / c.file;
    ASSERT_EQ(p.clipboard.written_file, expected) << c.what;
    std::ifstream in(expected, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes) << c.what;
    const auto png = p.clipboard.content.find("image/png");
    // An image/png entry is offered only when the codec made a PNG of the picture or the bytes
    // were a PNG already; a GIF gets none.
    EXPECT_EQ(png != p.clipboard.content.end() ? std::optional(png->second) : std::nullopt, c.png) << c.what;
    EXPECT_EQ(p.state.last_paste_seq.load(), p.clipboard.sequence()) << c.what;
    // Only the folder and its one file were made.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(p.temp), {}), 2) << c.what;
  }
}

TEST(PickPaste, TwoPastesOfTheSameNameNeverShareAFile) {
  Paste p;
  // "AAAA" decodes to three zero bytes and "AQID" to 01 02 03, and the fixture's clock gives both
  // calls the same time.
  p.run(R"({"base64":"AAAA","name":"same.png"})");
  p.run(R"({"base64":"AQID","name":"same.png"})");  // within the same millisecond
  ASSERT_EQ(p.folders.size(), 2u);
  EXPECT_NE(p.folders[0], p.folders[1]);
  auto content = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(content(p.folders[0] / "same.png"), std::string(3, '\0'));
  EXPECT_EQ(content(p.folders[1] / "same.png"), std::string("\x01\x02\x03"));
  // The clipboard points at the second paste's file.
  EXPECT_EQ(p.clipboard.written_file, p.folders[1] / "same.png");
}

TEST(PickPaste, TheWatcherDoesNotCaptureThePaste) {
  Paste p;
  ClipWatch watch(p.clipboard, p.codec, p.state);
  watch.begin();
  p.state.paste_target.set(5);
  p.run(R"({"text":"from Quick Pick"})");
  // Each paste set last_paste_seq to the new sequence, so poll reports no change.
  EXPECT_FALSE(watch.poll());
  p.run(R"({"base64":"R0lGODlh","name":"lirra.gif"})");
  EXPECT_FALSE(watch.poll());
  // A copy from elsewhere moves the sequence past last_paste_seq, so poll reports it and take
  // accepts it.
  p.clipboard.copy().with_text("someone else's copy");
  auto change = watch.poll();
  ASSERT_TRUE(change);
  EXPECT_TRUE(watch.take(*change));
}

// The page's Copy buttons: the content lands on the clipboard as the
// program's own change (the watcher passes over it), nothing is typed, and
// Quick Pick is left alone.
TEST(ClipboardWrite, CopiesAreTheProgramsOwnAndTypeNothing) {
  Paste p;
  p.state.paste_target.set(5);
  ClipWatch watch(p.clipboard, p.codec, p.state);
  watch.begin();
  auto text = copy_to_clipboard(Json::parse(R"({"text":"Copied from Clips"})"), p.state, p.services);
  ASSERT_FALSE(text.is_error()) << text.error_text();
  // Copy answers null JSON, unlike pick_paste's true or false.
  EXPECT_TRUE(text.json().is_null());
  EXPECT_EQ(p.clipboard.text, "Copied from Clips");
  EXPECT_FALSE(watch.poll());
  auto picture = copy_to_clipboard(Json::parse(R"({"base64":"R0lGODlh","name":"clip.gif"})"), p.state, p.services);
  ASSERT_FALSE(picture.is_error()) << picture.error_text();
  ASSERT_EQ(p.folders.size(), 1u);
  EXPECT_EQ(p.clipboard.written_file, p.folders[0] / "clip.gif");
  EXPECT_FALSE(watch.poll());
  // No key was pressed, and no hide or wait step was logged.
  EXPECT_EQ(p.keys.presses, 0);
  EXPECT_TRUE(p.steps.empty());
  // Malformed base64 and an empty argument object are both rejected.
  EXPECT_TRUE(copy_to_clipboard(Json::parse(R"({"base64":"not base64!"})"), p.state, p.services).is_error());
  EXPECT_TRUE(copy_to_clipboard(Json::object(), p.state, p.services).is_error());
}

}  // namespace
}  // namespace lirra
