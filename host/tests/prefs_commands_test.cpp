/*
 * Tests the preference commands as the page reaches them. Each call installs the commands on a
 * fresh Dispatcher over fake platform services and the fixture's State, dispatches one command and
 * returns its result. Start-up loading, desktop_info, set_hotkey, start at login with the tray
 * toggle, and set_capture_paused are checked by what they leave in State, in the prefs file, in
 * the fakes' records and in the events sent. Parameterised suites list their cases in tables, and
 * each case's name becomes its test's name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/accelerator.h"
#include "core/prefs_commands.h"
#include "core/prefs_file.h"
#include "file_text.h"
#include "recording_events.h"
#include "platform/fake/fake_platform.h"

namespace lirra {
namespace {

// Stands in for the tray's pause item and keeps every value it is given in order, so repeated
// marks can be counted.
class RecordingCheck final : public TrayCheckItem {
 public:
  void set_checked(bool checked) override { marks.push_back(checked); }
  std::vector<bool> marks;
};

// Runs the task and then its follow-up at once on the calling thread, so a dispatched command has
// answered before dispatch returns.
class InlineWorkers final : public WorkerPool {
 public:
  void run(std::function<void()> task, std::function<void()> then_on_ui) override {
    task();
    then_on_ui();
  }
};

// Dereferences without a check, so it is only given texts that parse.
Accelerator parsed(const char* text) { return *parse_accelerator(text); }

class PrefsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test (ctest runs them side by side); parameterised names
    // hold a "/".
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    root = std::filesystem::temp_directory_path() / ("lirra-prefs-commands-" + name);
    // Clears anything left by an earlier run that didn't reach TearDown.
    std::filesystem::remove_all(root);
    folders.config = root;
    // Prefs live in the identifier folder under the config folder, which here is root itself.
    file = root / "sg.tessel.lirra.desktop" / "prefs.json";
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // The shortcut service goes in as a pointer; one test passes null instead to model a desktop
  // without one.
  PrefsServices services() { return PrefsServices{state, events, &folders, &login, &environment, &shortcut}; }

  CommandResult call(const std::string& name, Json args = Json::object()) {
    InlineWorkers workers;
    Dispatcher dispatcher(workers);
    install_prefs_commands(dispatcher, services());
    std::optional<CommandResult> answer;
    CommandCall call;
    call.args = std::move(args);
    dispatcher.dispatch(name, call, [&](CommandResult r) { answer = std::move(r); });
    // The answer is read without a check, which relies on InlineWorkers having run the command to
    // completion inside dispatch.
    return std::move(*answer);
  }

  void write(const std::string& text) { test_files::write_file_text(file, text); }
  std::string read() { return test_files::read_file_text(file); }

  std::filesystem::path root, file;
  State state;
  RecordingEvents events;
  platform::fake::FakeFolders folders;
  platform::fake::FakeLoginItem login;
  platform::fake::FakeEnvironment environment;
  platform::fake::FakeGlobalShortcut shortcut;
};

// ---- set-up -----------------------------------------------------------------

struct StartupCase {
  const char* name;
  std::optional<std::string> file;            // prefs.json content, nothing: no file
  std::vector<const char*> taken;             // held by another program
  Prefs state;                                // State.prefs afterwards
  std::optional<const char*> registered;      // the shortcut held afterwards
  std::optional<const char*> problem;         // what the page is told
};

// Lets gtest print just the case's name when a parameter appears in a failure.
void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class Startup : public PrefsCommands, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(Startup, LoadsMirrorsAndRegistersWithFallback) {
  const auto& c = GetParam();
  if (c.file) write(*c.file);
  // Marks each listed shortcut as held elsewhere before start-up tries to register anything.
  for (const char* text : c.taken) shortcut.taken.push_back(parsed(text));
  auto s = services();
  apply_startup_prefs(s);
  // An older version's login item is mended once, at every start.
  EXPECT_EQ(login.repairs, 1);
  EXPECT_EQ(state.prefs.get(), c.state);
  // The atomic pause flag must mirror the loaded prefs.
  EXPECT_EQ(state.capture_paused.load(), c.state.paused);
  if (c.registered) {
    ASSERT_EQ(shortcut.held.size(), 1u);
    EXPECT_EQ(shortcut.held[0], parsed(*c.registered));
  } else {
    EXPECT_TRUE(shortcut.held.empty());
  }
  const auto status = state.shortcut.get();
  // The problem text is kept in State and is also reported by desktop_info below.
  EXPECT_EQ(status.problem, c.problem ? std::optional<std::string>(*c.problem) : std::nullopt);
  auto info = call("desktop_info").json();
  EXPECT_EQ(info["shortcutProblem"], c.problem ? Json(*c.problem) : Json(nullptr));
  // The page names the shortcut that works, which need not be the stored one.
  if (c.registered) EXPECT_EQ(parse_accelerator(info["shortcutHeld"].get<std::string>()), parsed(*c.registered));
  else EXPECT_TRUE(info["shortcutHeld"].is_null());
  // Start-up reads the file and never writes it.
  EXPECT_EQ(std::filesystem::exists(file), c.file.has_value());
  if (c.file) EXPECT_EQ(read(), *c.file);
}

// In stored_taken the stored shortcut is refused and the default is held instead. In both_taken
// nothing is held, and the problem names only the stored one. invalid_file lacks a hotkey, so the
// defaults apply. The taken lists say Ctrl+Shift+V while the default is written
// CommandOrControl+Shift+V, so these cases rely on both spellings parsing to the same accelerator.
INSTANTIATE_TEST_SUITE_P(
    Cases, Startup,
    ::testing::Values(
        StartupCase{"no_file", std::nullopt, {}, Prefs{}, "Control+Shift+V"},
        StartupCase{"stored", R"({"paused": true, "hotkey": "Alt+K"})", {}, Prefs{true, "Alt+K"}, "Alt+K"},
        StartupCase{"stored_taken", R"({"paused": false, "hotkey": "Alt+K"})", {"Alt+K"}, Prefs{false, "Alt+K"},
                    "Control+Shift+V", "Alt+K is taken by another app"},
        StartupCase{"stored_unparsable", R"({"paused": false, "hotkey": "Alt+Nope"})", {}, Prefs{false, "Alt+Nope"},
                    "Control+Shift+V", "Lirra can't use Alt+Nope as a shortcut"},
        StartupCase{"both_taken", R"({"paused": false, "hotkey": "Alt+K"})", {"Alt+K", "Ctrl+Shift+V"},
                    Prefs{false, "Alt+K"}, std::nullopt, "Alt+K is taken by another app"},
        StartupCase{"default_taken", std::nullopt, {"Ctrl+Shift+V"}, Prefs{}, std::nullopt,
                    "CommandOrControl+Shift+V is taken by another app"},
        StartupCase{"invalid_file", R"({"paused": true})", {}, Prefs{}, "Control+Shift+V"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- desktop_info -----------------------------------------------------------

struct ComputerCase {
  const char* name;
  std::map<std::string, std::string> variables;
  std::optional<std::string> host;
  const char* computer;
};

void PrintTo(const ComputerCase& c, std::ostream* out) { *out << c.name; }

class DesktopInfoComputer : public PrefsCommands, public ::testing::WithParamInterface<ComputerCase> {};

// The name comes from COMPUTERNAME, then HOSTNAME, then the system's host name, skipping a value
// that isn't valid text; with none of them the result is empty.
TEST_P(DesktopInfoComputer, TakesTheFirstNameThatIsText) {
  const auto& c = GetParam();
  environment.variables = c.variables;
  environment.host = c.host;
  auto result = call("desktop_info");
  ASSERT_FALSE(result.is_error());
  EXPECT_EQ(result.json()["computer"], c.computer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopInfoComputer,
    ::testing::Values(
        ComputerCase{"computername_first", {{"COMPUTERNAME", "DESK"}, {"HOSTNAME", "box"}}, "sys", "DESK"},
        ComputerCase{"then_hostname", {{"HOSTNAME", "box"}}, "sys", "box"},
        ComputerCase{"then_system_name", {}, "sys", "sys"},
        ComputerCase{"nothing", {}, std::nullopt, ""},
        ComputerCase{"not_text_skipped", {{"COMPUTERNAME", "\xFF\xFE"}, {"HOSTNAME", "box"}}, std::nullopt, "box"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsCommands, DesktopInfoHasItsKeysInOrderAndTheStoredHotkey) {
  state.prefs.set(Prefs{true, "Alt+Nope"});
  login.enabled = true;
  environment.variables["COMPUTERNAME"] = "DESK";
  auto result = call("desktop_info");
  ASSERT_FALSE(result.is_error());
  // The dump checks the exact key order. The stored hotkey is reported even though it doesn't
  // parse, and shortcutHeld is null because start-up never ran.
  EXPECT_EQ(result.json().dump(),
            R"({"os":"linux","paused":true,"hotkey":"Alt+Nope","startAtLogin":true,"computer":"DESK","canPaste":true,)"
            R"("shortcutHeld":null,"shortcutProblem":null,"colorScheme":null})");
}

TEST_F(PrefsCommands, DesktopInfoReportsAFailingLoginItemAsOff) {
  login.enabled = true;
  login.failure = "D-Bus said no";
  auto result = call("desktop_info");
  ASSERT_FALSE(result.is_error());
  // A failing login item reads as off even when it was enabled.
  EXPECT_EQ(result.json()["startAtLogin"], false);
}

// ---- set_hotkey -------------------------------------------------------------

TEST_F(PrefsCommands, SetHotkeyRegistersSavesAndSendsNoEvent) {
  // paused starts true and must survive the hotkey change.
  state.prefs.set(Prefs{true, kDefaultHotkey});
  auto result = call("set_hotkey", {{"hotkey", "Alt+Shift+K"}});
  ASSERT_FALSE(result.is_error()) << result.error_text();
  EXPECT_TRUE(result.json().is_null());
  ASSERT_EQ(shortcut.held.size(), 1u);
  EXPECT_EQ(shortcut.held[0], parsed("Alt+Shift+K"));
  EXPECT_EQ(state.prefs.get(), (Prefs{true, "Alt+Shift+K"}));
  // The file is rewritten with two-space indentation and no trailing newline.
  EXPECT_EQ(read(), "{\n  \"paused\": true,\n  \"hotkey\": \"Alt+Shift+K\"\n}");
  // A new hotkey is saved without announcing it to the windows.
  EXPECT_TRUE(events.sent.empty());
}

TEST_F(PrefsCommands, ChoosingAFreeShortcutClearsTheStartupProblem) {
  // With the default shortcut taken, start-up records a problem.
  shortcut.taken.push_back(parsed("Ctrl+Shift+V"));
  auto s = services();
  apply_startup_prefs(s);
  ASSERT_TRUE(state.shortcut.get().problem);
  // A rejected choice changes nothing the page is told.
  ASSERT_TRUE(call("set_hotkey", {{"hotkey", "Ctrl+Shift+V"}}).is_error());
  EXPECT_TRUE(state.shortcut.get().problem);
  // A free choice clears the problem and becomes both the held and the stored hotkey.
  ASSERT_FALSE(call("set_hotkey", {{"hotkey", "Alt+Shift+K"}}).is_error());
  auto info = call("desktop_info").json();
  EXPECT_TRUE(info["shortcutProblem"].is_null());
  EXPECT_EQ(info["shortcutHeld"], "Alt+Shift+K");
  EXPECT_EQ(info["hotkey"], "Alt+Shift+K");
}

// A desktop where no app can claim keys (Wayland without the shortcuts
// portal): nothing is "taken", the shortcut is not available here, and a
// choice is still kept for the line the desktop's config needs.
TEST_F(PrefsCommands, NoShortcutServiceMeansNotAvailableHere) {
  PrefsServices s{state, events, &folders, &login, &environment, nullptr};
  apply_startup_prefs(s);
  EXPECT_EQ(state.shortcut.get().problem, "CommandOrControl+Shift+V is not available here");
  EXPECT_FALSE(state.shortcut.get().held);
  // set_hotkey is called directly here, since call() would build services that include the fake
  // shortcut service.
  ASSERT_FALSE(set_hotkey(s, "Alt+Shift+K").is_error());
  EXPECT_EQ(state.prefs.get().hotkey, "Alt+Shift+K");
  // The choice is saved but reported as not available, since nothing can hold it.
  EXPECT_EQ(state.shortcut.get().problem, "Alt+Shift+K is not available here");
  EXPECT_EQ(read(), "{\n  \"paused\": false,\n  \"hotkey\": \"Alt+Shift+K\"\n}");
  // A text that is no shortcut is still refused as such.
  EXPECT_EQ(set_hotkey(s, "Alt+Nope").error_text(), "Lirra can't use Alt+Nope as a shortcut");
  // The refused text leaves the stored hotkey as it was.
  EXPECT_EQ(state.prefs.get().hotkey, "Alt+Shift+K");
}

struct RejectedHotkey {
  const char* name;
  const char* hotkey;
  const char* error;
  int unregistrations;  // a text that does not parse unregisters nothing
};

void PrintTo(const RejectedHotkey& c, std::ostream* out) { *out << c.name; }

class SetHotkeyRejected : public PrefsCommands, public ::testing::WithParamInterface<RejectedHotkey> {};

TEST_P(SetHotkeyRejected, KeepsTheOldShortcutWorking) {
  const auto& c = GetParam();
  state.prefs.set(Prefs{false, "Alt+K"});
  // Alt+K is held and working before the rejected call, and Ctrl+Alt+T is taken elsewhere.
  shortcut.held.push_back(parsed("Alt+K"));
  shortcut.taken.push_back(parsed("Ctrl+Alt+T"));
  int presses = 0;
  shortcut.set_on_press([&] { ++presses; });

  auto result = call("set_hotkey", {{"hotkey", c.hotkey}});
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), c.error);
  EXPECT_EQ(shortcut.unregistrations, c.unregistrations);
  ASSERT_EQ(shortcut.held.size(), 1u);
  EXPECT_EQ(shortcut.held[0], parsed("Alt+K"));
  // A press after the refusal still reaches the old handler, so the old shortcut is still live
  // with its callback.
  shortcut.press();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(state.prefs.get().hotkey, "Alt+K");
  // A refusal writes nothing, so no prefs file appears.
  EXPECT_FALSE(std::filesystem::exists(file));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetHotkeyRejected,
    ::testing::Values(RejectedHotkey{"unknown_key", "Ctrl+Banana", "Lirra can't use Ctrl+Banana as a shortcut", 1},
                      RejectedHotkey{"modifiers_only", "Ctrl+Alt", "Lirra can't use Ctrl+Alt as a shortcut", 1},
                      RejectedHotkey{"taken", "Ctrl+Alt+T", "Ctrl+Alt+T is taken by another app", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- set_start_at_login and the tray's toggle --------------------------------

TEST_F(PrefsCommands, SetStartAtLoginSwitchesTheItemAndWritesNoPrefs) {
  ASSERT_FALSE(call("set_start_at_login", {{"on", true}}).is_error());
  EXPECT_TRUE(login.enabled);
  ASSERT_FALSE(call("set_start_at_login", {{"on", false}}).is_error());
  EXPECT_FALSE(login.enabled);
  // Start at login belongs to the login item alone, not to the prefs file or the events.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(events.sent.empty());
}

TEST_F(PrefsCommands, SetStartAtLoginPassesTheSystemTextOn) {
  login.failure = "Permission denied";
  auto result = call("set_start_at_login", {{"on", true}});
  ASSERT_TRUE(result.is_error());
  // The service's failure text becomes the command's error text unchanged.
  EXPECT_EQ(result.error_text(), "Permission denied");
}

TEST_F(PrefsCommands, TrayToggleTwiceLeavesTheItemAsItWas) {
  for (bool initially : {false, true}) {
    login.enabled = initially;
    // The toggle returns the item's state after switching.
    EXPECT_EQ(toggle_login_item(&login), !initially);
    EXPECT_EQ(toggle_login_item(&login), initially);
    EXPECT_EQ(login.enabled, initially);
  }
}

TEST_F(PrefsCommands, TrayToggleWithAFailingServiceShowsOff) {
  login.failure = "no session bus";
  EXPECT_FALSE(toggle_login_item(&login));
  EXPECT_EQ(login.changes, 1);  // an unanswered question counts as off: it tries to switch on
}

// ---- set_capture_paused -------------------------------------------------------

TEST_F(PrefsCommands, SetCapturePausedDoesEveryStepOnEveryCall) {
  // Shared so State can hold the tray item while the test keeps reading its marks.
  auto check = std::make_shared<RecordingCheck>();
  state.pause_item.set(check);
  state.prefs.set(Prefs{false, "Alt+K"});
  // The same value is sent twice to show that nothing is skipped when the value doesn't change.
  for (int i = 0; i < 2; ++i) {
    auto result = call("set_capture_paused", {{"paused", true}});
    ASSERT_FALSE(result.is_error());
    EXPECT_TRUE(result.json().is_null());
  }
  EXPECT_TRUE(state.capture_paused.load());
  EXPECT_EQ(state.prefs.get(), (Prefs{true, "Alt+K"}));
  // The hotkey comes from the prefs already in State while only paused changes.
  EXPECT_EQ(read(), "{\n  \"paused\": true,\n  \"hotkey\": \"Alt+K\"\n}");
  EXPECT_EQ(check->marks, (std::vector<bool>{true, true}));
  ASSERT_EQ(events.sent.size(), 2u);
  for (const auto& event : events.sent) {
    EXPECT_EQ(event.name, "lirra://prefs");
    EXPECT_EQ(event.payload.dump(), R"({"paused":true,"hotkey":"Alt+K"})");
    EXPECT_FALSE(event.target.has_value());  // every window
  }

  ASSERT_FALSE(call("set_capture_paused", {{"paused", false}}).is_error());
  EXPECT_FALSE(state.capture_paused.load());
  EXPECT_EQ(check->marks.back(), false);
  EXPECT_EQ(events.sent.back().payload.dump(), R"({"paused":false,"hotkey":"Alt+K"})");
}

TEST_F(PrefsCommands, SetCapturePausedWithoutTrayOrWritableFolderStillTakesEffect) {
  std::filesystem::create_directories(root);
  // A file where the identifier folder belongs makes the save fail.
  std::ofstream(root / "sg.tessel.lirra.desktop") << "a file where the folder belongs";
  // No tray item is set, and the failed save must not stop the pause, the prefs in State or the
  // event.
  set_capture_paused(*std::make_unique<PrefsServices>(services()), true);
  EXPECT_TRUE(state.capture_paused.load());
  EXPECT_TRUE(state.prefs.get().paused);
  EXPECT_EQ(events.sent.size(), 1u);
}

}  // namespace
}  // namespace lirra
