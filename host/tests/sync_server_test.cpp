/*
 * Checks how a typed sync server address is read, how a chosen origin widens the page's content
 * policy, the standalone server check page, the sync_server_set command and the prefs field that
 * stores the choice. Address cases run through a parameterised suite: an empty expected url means
 * the text must be refused, and the third field then holds the refusal sentence. The command
 * fixture dispatches with workers that run each task and its follow-up inline, so the answer
 * exists as soon as dispatch returns. Each command test gets its own config folder under the temp
 * directory, wiped before and after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/page_policy.h"
#include "core/prefs_file.h"
#include "core/sync_server.h"
#include "file_text.h"
#include "platform/fake/fake_platform.h"

namespace lirra {
namespace {

// One typed text and what read_sync_server must give back for it.
struct AddressCase {
  std::string typed;
  std::string url;     // empty: refused
  std::string origin;  // or the refusal's sentence
};

class SyncServerAddressRead : public ::testing::TestWithParam<AddressCase> {};

// read_sync_server returns a variant holding either the accepted address or the refusal sentence.
// When an expected acceptance is refused, the failure message shows that sentence.
TEST_P(SyncServerAddressRead, AcceptsHttpsAndLoopbackHttpOnly) {
  const auto& c = GetParam();
  auto read = read_sync_server(c.typed);
  if (c.url.empty()) {
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.typed;
    EXPECT_EQ(std::get<std::string>(read), c.origin);
  } else {
    ASSERT_TRUE(std::holds_alternative<SyncServerAddress>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<SyncServerAddress>(read).url, c.url);
    EXPECT_EQ(std::get<SyncServerAddress>(read).origin, c.origin);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncServerAddressRead,
    ::testing::Values(
        AddressCase{"https://sync.example.org", "https://sync.example.org", "https://sync.example.org"},
        AddressCase{"  HTTPS://Sync.Example.org:8443/// ", "https://sync.example.org:8443", "https://sync.example.org:8443"},
        AddressCase{"https://example.org/lirra/", "https://example.org/lirra", "https://example.org"},
        AddressCase{"http://127.0.0.1:8787", "http://127.0.0.1:8787", "http://127.0.0.1:8787"},
        AddressCase{"http://127.10.0.3:9000", "http://127.10.0.3:9000", "http://127.10.0.3:9000"},
        AddressCase{"http://localhost:8787", "http://localhost:8787", "http://localhost:8787"},
        AddressCase{"http://[::1]:8787", "http://[::1]:8787", "http://[::1]:8787"},
        AddressCase{"https://[2001:db8::1]", "https://[2001:db8::1]", "https://[2001:db8::1]"},
        // Plain HTTP crosses a network: what the device sends could be read and changed.
        AddressCase{"http://sync.example.org", "", kHttpsOnly},
        AddressCase{"http://127.0.0.1.example.org", "", kHttpsOnly},
        AddressCase{"http://128.0.0.1", "", kHttpsOnly},
        AddressCase{"http://127.0.0.256", "", kHttpsOnly},
        AddressCase{"ftp://sync.example.org", "", kHttpsOnly},
        // Nothing that could carry a second source or a quote into the policy.
        AddressCase{"https://sync.example.org wss://evil.example", "", kNotAWebAddress},
        AddressCase{"https://sync.example.org\"", "", kNotAWebAddress},
        AddressCase{"https://user@sync.example.org", "", kNotAWebAddress},
        AddressCase{"https://sync.example.org/?x=1", "", kNotAWebAddress},
        AddressCase{"https://sync.example.org/#x", "", kNotAWebAddress},
        AddressCase{"https://sync.example.org:", "", kNotAWebAddress},
        AddressCase{"https://sync.example.org:99999", "", kNotAWebAddress},
        AddressCase{"https://sync.example.org:0", "", kNotAWebAddress},
        AddressCase{"https://", "", kNotAWebAddress},
        AddressCase{"sync.example.org", "", kNotAWebAddress}));

// Both policies are built for port 40123 with nonce "n". The chosen origin is added to connect-src
// in its https and wss forms, after the built-in sources. Every directive before connect-src must
// stay byte for byte the same.
TEST(SyncServerPolicy, AdmitsTheChosenOriginAndItsWebSocketFormBesideTheBuiltInOne) {
  const auto built_in = PagePolicy::for_build(40123).header_value("n");
  const auto chosen = PagePolicy::for_build(40123, "https://sync.example.org:8443").header_value("n");
  EXPECT_EQ(built_in.find("example.org"), std::string::npos);
  const auto connect = chosen.substr(chosen.find("connect-src"));
  const auto sources = connect.substr(0, connect.find(';'));
  EXPECT_NE(sources.find(" https://sync.example.org:8443 wss://sync.example.org:8443"), std::string::npos) << sources;
  EXPECT_NE(sources.find(" ws://127.0.0.1:40123"), std::string::npos);
  // The built-in address stays: going back to it needs no second step.
  const auto built_in_connect = built_in.substr(built_in.find("connect-src"));
  const auto built_in_sources = built_in_connect.substr(0, built_in_connect.find(';'));
  // rfind with position 0 tests whether the chosen connect-src list starts with the whole built-in
  // list.
  EXPECT_EQ(sources.rfind(built_in_sources, 0), 0u) << sources;
  EXPECT_EQ(chosen.substr(0, chosen.find("connect-src")), built_in.substr(0, built_in.find("connect-src")));
}

// A stored value is checked again when it is read. An empty or now-refused value admits no origin,
// and a stored path is cut down to its origin.
TEST(SyncServerPolicy, AStoredValueNoLongerAcceptedAdmitsNothing) {
  EXPECT_EQ(chosen_sync_origin(""), std::nullopt);
  EXPECT_EQ(chosen_sync_origin("http://sync.example.org"), std::nullopt);
  EXPECT_EQ(chosen_sync_origin("https://sync.example.org/x"), "https://sync.example.org");
}

// The page's meta policy admits only the tested origin, and it runs only a script carrying the
// given nonce, which reports to the parent frame. A non-https address or one holding a quote gives
// no page at all.
TEST(SyncServerCheckPage, AdmitsOnlyTheTestedOriginAndRunsOnlyItsOwnScript) {
  const auto page = server_check_page("https://sync.example.org:8443/v1/info", "N0nce");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("content=\"default-src 'none'; connect-src https://sync.example.org:8443; script-src 'nonce-N0nce'\""),
            std::string::npos)
      << *page;
  EXPECT_NE(page->find("<script nonce=\"N0nce\">"), std::string::npos);
  EXPECT_NE(page->find("parent.postMessage"), std::string::npos);
  // The tested address is read from the frame's query, never written into the page.
  EXPECT_EQ(page->find("/v1/info"), std::string::npos);
  EXPECT_FALSE(server_check_page("http://sync.example.org/v1/info", "N"));
  EXPECT_FALSE(server_check_page("https://a.example\"><script>", "N"));
}

class SyncServerCommand : public ::testing::Test {
 protected:
  // Runs the task and then its follow-up on the calling thread, so the command's callback fires
  // inside dispatch.
  class InlineWorkers final : public WorkerPool {
   public:
    void run(std::function<void()> task, std::function<void()> then_on_ui) override {
      task();
      then_on_ui();
    }
  };

  // A folder named after the test keeps tests from reading each other's prefs. The prefs file is
  // expected under the app's folder inside the config root.
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root = std::filesystem::temp_directory_path() / ("lirra-sync-server-" + name);
    std::filesystem::remove_all(root);
    folders.config = root;
    file = root / "sg.tessel.lirra.desktop" / "prefs.json";
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // Each call builds a fresh dispatcher and installs the commands on it, with a callback that
  // records every origin handed over for applying. The answer is dereferenced directly because the
  // inline workers fill it before dispatch returns.
  CommandResult set(const std::string& url) {
    InlineWorkers workers;
    Dispatcher dispatcher(workers);
    install_sync_server_commands(dispatcher, state, &folders, [this](std::optional<std::string> origin) {
      applied.push_back(origin);
    });
    std::optional<CommandResult> answer;
    CommandCall call;
    call.args = Json{{"url", url}};
    dispatcher.dispatch("sync_server_set", call, [&](CommandResult r) { answer = std::move(r); });
    return std::move(*answer);
  }

  std::filesystem::path root, file;
  platform::fake::FakeFolders folders;
  State state;
  std::vector<std::optional<std::string>> applied;
};

// The written file keeps paused and hotkey from state and puts the keys in the order paused,
// hotkey, syncServer. The stored value is the normalised url, not the typed text.
TEST_F(SyncServerCommand, StoresTheChoiceInPrefsAndAdmitsItsOrigin) {
  state.prefs.set(Prefs{true, "Alt+K", ""});
  auto result = set("HTTPS://Sync.Example.org/");
  ASSERT_FALSE(result.is_error()) << result.error_text();
  EXPECT_EQ(result.json(), (Json{{"url", "https://sync.example.org"}}));
  EXPECT_EQ(test_files::read_file_text(file),
            "{\n  \"paused\": true,\n  \"hotkey\": \"Alt+K\",\n  \"syncServer\": \"https://sync.example.org\"\n}");
  EXPECT_EQ(load_prefs(folders).sync_server, "https://sync.example.org");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], "https://sync.example.org");
}

// Going back to the built-in server drops the syncServer key from the file instead of writing an
// empty string. The callback then receives nullopt.
TEST_F(SyncServerCommand, AnEmptyAddressGoesBackToTheBuiltInServer) {
  state.prefs.set(Prefs{false, kDefaultHotkey, "https://sync.example.org"});
  auto result = set("");
  ASSERT_FALSE(result.is_error());
  EXPECT_EQ(result.json(), (Json{{"url", nullptr}}));
  EXPECT_EQ(test_files::read_file_text(file), "{\n  \"paused\": false,\n  \"hotkey\": \"CommandOrControl+Shift+V\"\n}");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], std::nullopt);
}

// A refusal returns the address sentence as the error. It writes no file, leaves the in-memory
// prefs as they were and applies no origin.
TEST_F(SyncServerCommand, ARefusedAddressChangesNothing) {
  state.prefs.set(Prefs{false, kDefaultHotkey, "https://sync.example.org"});
  auto result = set("http://sync.other.example");
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), kHttpsOnly);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(state.prefs.get().sync_server, "https://sync.example.org");
  EXPECT_TRUE(applied.empty());
}

// A missing syncServer reads as an empty string. A repeated key, or a syncServer that is not a
// string, rejects the whole file.
TEST(SyncServerPrefs, TheStoredServerIsReadBackAndARepeatedKeyMakesTheFileInvalid) {
  auto prefs = parse_prefs(R"({"paused": false, "hotkey": "Alt+K", "syncServer": "https://s.example"})");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs->sync_server, "https://s.example");
  EXPECT_EQ(parse_prefs(R"({"paused": false, "hotkey": "Alt+K"})")->sync_server, "");
  EXPECT_FALSE(parse_prefs(R"({"paused": false, "hotkey": "Alt+K", "syncServer": "a", "syncServer": "b"})"));
  EXPECT_FALSE(parse_prefs(R"({"paused": false, "hotkey": "Alt+K", "syncServer": 3})"));
}

}  // namespace
}  // namespace lirra
