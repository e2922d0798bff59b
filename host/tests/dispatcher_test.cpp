/*
 * Checks the Dispatcher that routes page commands by name to handlers. It rejects unknown names
 * and validates arguments against each command's table entry before the handler runs. It sends
 * some commands to the worker pool, runs others inline and carries byte bodies both ways. A
 * throwing handler becomes an error answer that is logged without the call's arguments.
 * InlineWorkers makes pool work synchronous, so each dispatch here answers before it returns.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/commands.h"
#include "core/log.h"

namespace lirra {
namespace {

// Runs worker tasks at once on the calling thread.
class InlineWorkers final : public WorkerPool {
 public:
  // Runs the task and then its UI continuation on the spot, and counts tasks so a test can tell
  // pool commands from inline ones.
  void run(std::function<void()> task, std::function<void()> then_on_ui) override {
    ++tasks;
    task();
    then_on_ui();
  }
  int tasks = 0;
};

struct Fixture {
  InlineWorkers workers;
  // Declared after workers, so workers is constructed first and destroyed after the dispatcher.
  Dispatcher dispatcher{workers};
  int handler_runs = 0;

  // With InlineWorkers the callback has already run when dispatch returns, so the answer is read
  // at once and a missing one fails the test.
  CommandResult call(const std::string& name, Json args = Json::object()) {
    std::optional<CommandResult> answer;
    CommandCall call;
    call.args = std::move(args);
    dispatcher.dispatch(name, call, [&](CommandResult r) { answer = std::move(r); });
    EXPECT_TRUE(answer.has_value()) << name << " was not answered";
    return std::move(*answer);
  }
};

TEST(Dispatcher, RejectsAnUnknownCommandByName) {
  Fixture f;
  auto result = f.call("format_disk");
  ASSERT_TRUE(result.is_error());
  EXPECT_NE(result.error_text().find("format_disk"), std::string::npos);
}

struct BadArguments {
  const char* command;
  Json args;
  std::vector<std::string> mentions;
};

class DispatcherArguments : public ::testing::TestWithParam<BadArguments> {};

// Each row's handler only counts its runs, so any non-zero count means validation let the call
// through.
TEST_P(DispatcherArguments, RejectsBeforeTheHandlerRuns) {
  Fixture f;
  const auto& c = GetParam();
  f.dispatcher.set_handler(c.command, [&](const CommandCall&) {
    ++f.handler_runs;
    return CommandResult::ok();
  });
  auto result = f.call(c.command, c.args);
  ASSERT_TRUE(result.is_error());
  for (const auto& word : c.mentions) EXPECT_NE(result.error_text().find(word), std::string::npos) << result.error_text();
  EXPECT_EQ(f.handler_runs, 0);
}

// Rows cover a missing key, a wrong type for boolean fields, a missing required number, a
// non-object argument value and a null where a value is required; mentions lists the words the
// error must contain.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherArguments,
    ::testing::Values(BadArguments{"set_hotkey", Json::object(), {"set_hotkey", "hotkey", "missing"}},
                      BadArguments{"set_capture_paused", Json{{"paused", "true"}}, {"set_capture_paused", "paused", "boolean"}},
                      BadArguments{"set_start_at_login", Json{{"on", 1}}, {"on", "boolean"}},
                      BadArguments{"files_begin", Json{{"batch", 1}, {"name", "a"}}, {"files_begin", "size"}},
                      BadArguments{"open_url", Json::array(), {"open_url", "object"}},
                      BadArguments{"identity_save", Json{{"json", nullptr}}, {"json", "missing"}}));

TEST(Dispatcher, AnswersAskPastePermissionWithNull) {
  Fixture f;
  // A handler that answers ok() with no value reaches the page as JSON null.
  f.dispatcher.set_handler("ask_paste_permission", [](const CommandCall&) { return CommandResult::ok(); });
  auto result = f.call("ask_paste_permission");
  ASSERT_FALSE(result.is_error());
  EXPECT_TRUE(result.json().is_null());
}

TEST(Dispatcher, RunsWorkerCommandsOnThePoolAndOthersInline) {
  Fixture f;
  f.dispatcher.set_handler("pick_paste", [](const CommandCall&) { return CommandResult::ok(true); });
  f.dispatcher.set_handler("hide_pick", [](const CommandCall&) { return CommandResult::ok(); });
  EXPECT_EQ(f.call("pick_paste", Json{{"text", "hi"}}).json(), Json(true));
  // The task count is the only sign of where a command ran, since InlineWorkers runs both kinds on
  // the calling thread.
  EXPECT_EQ(f.workers.tasks, 1);
  f.call("hide_pick");
  EXPECT_EQ(f.workers.tasks, 1);
}

TEST(Dispatcher, ExplainsACommandThatIsNotAvailable) {
  Fixture f;
  // identity_load is a listed command with no handler set, so its error names it rather than
  // calling it unknown.
  auto result = f.call("identity_load");
  ASSERT_TRUE(result.is_error());
  EXPECT_NE(result.error_text().find("identity_load"), std::string::npos);
}

TEST(Dispatcher, RefusesAHandlerForAnUnlistedName) {
  Fixture f;
  // Only names in the command table can get a handler; any other name throws std::logic_error when
  // it is registered.
  EXPECT_THROW(f.dispatcher.set_handler("nope", [](const CommandCall&) { return CommandResult::ok(); }),
               std::logic_error);
}

TEST(Dispatcher, CarriesThreeMebibytesOfBytesThereAndBack) {
  Fixture f;
  Bytes kept;
  f.dispatcher.set_handler("files_append", [&](const CommandCall& call) {
    kept = call.body;
    return CommandResult::ok();
  });
  f.dispatcher.set_handler("files_read", [&](const CommandCall&) { return CommandResult::bytes(kept); });

  // A fixed seed keeps the three mebibytes identical from run to run.
  Bytes original(3 * 1024 * 1024);
  std::mt19937 random(7);
  for (auto& b : original) b = static_cast<std::uint8_t>(random());

  CommandCall append;
  append.body = original;
  append.headers["Lirra-Handle"] = "12";
  std::optional<CommandResult> appended;
  f.dispatcher.dispatch("files_append", append, [&](CommandResult r) { appended = std::move(r); });
  ASSERT_TRUE(appended && !appended->is_error());

  std::optional<CommandResult> read;
  CommandCall read_call;
  read_call.args = Json{{"path", "/x"}, {"offset", 0}, {"length", original.size()}};
  f.dispatcher.dispatch("files_read", read_call, [&](CommandResult r) { read = std::move(r); });
  // files_read answers raw bytes rather than JSON, and they must equal what was appended.
  ASSERT_TRUE(read && read->is_bytes());
  EXPECT_EQ(read->data(), original);
}

TEST(Dispatcher, LeavesTheHandleHeaderOfAppendsToItsHandler) {
  Fixture f;
  std::vector<std::map<std::string, std::string>> seen;
  f.dispatcher.set_handler("files_append", [&](const CommandCall& call) {
    seen.push_back(call.headers);
    return CommandResult::ok();
  });
  // Headers reach the handler as sent: empty, with a value that isn't a plain number, or with a
  // lower-case key, none of them parsed or changed.
  const std::vector<std::map<std::string, std::string>> sent = {{}, {{"Lirra-Handle", "x1"}}, {{"lirra-handle", "+3"}}};
  for (const auto& headers : sent) {
    CommandCall call;
    call.headers = headers;
    std::optional<CommandResult> answer;
    f.dispatcher.dispatch("files_append", call, [&](CommandResult r) { answer = std::move(r); });
    ASSERT_TRUE(answer && !answer->is_error());
  }
  EXPECT_EQ(seen, sent);
}

// A handler that throws, on the UI thread or on a worker, answers an error;
// the failure is logged without the call's arguments (a clip's text), and the
// next call is served as usual.
TEST(Dispatcher, AnswersAThrowingHandlersErrorAndGoesOn) {
  Fixture f;
  std::vector<std::string> logged;
  log::set_sink([&](log::Area area, std::string_view message) {
    logged.push_back(std::string(log::area_name(area)) + ": " + std::string(message));
  });
  f.dispatcher.set_handler("open_url", [](const CommandCall&) -> CommandResult { throw std::runtime_error("no browser"); });
  // Throwing an int rather than an exception reaches the catch-all path, which reports an unknown
  // error and names the command.
  f.dispatcher.set_handler("pick_paste", [](const CommandCall&) -> CommandResult { throw 42; });
  f.dispatcher.set_handler("hide_pick", [](const CommandCall&) { return CommandResult::ok(true); });

  auto ui = f.call("open_url", Json{{"url", "https://secret.example/token"}});
  ASSERT_TRUE(ui.is_error());
  EXPECT_NE(ui.error_text().find("no browser"), std::string::npos) << ui.error_text();
  auto worker = f.call("pick_paste", Json{{"text", "my one-time code 123456"}});
  ASSERT_TRUE(worker.is_error());
  EXPECT_NE(worker.error_text().find("pick_paste"), std::string::npos) << worker.error_text();
  EXPECT_EQ(f.call("hide_pick").json(), Json(true));

  // Exactly two lines: the successful hide_pick logs nothing.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "bridge: command open_url failed: no browser");
  EXPECT_EQ(logged[1], "bridge: command pick_paste failed: an unknown error");
  for (const auto& line : logged) {
    EXPECT_EQ(line.find("secret.example"), std::string::npos);
    EXPECT_EQ(line.find("123456"), std::string::npos);
  }
  // Resets the sink so later tests don't write into this test's vector after it is gone.
  log::set_sink(nullptr);
}

TEST(CommandList, DescribesEachCommandForThePage) {
  Fixture f;
  f.dispatcher.set_handler("pick_paste", [](const CommandCall&) { return CommandResult::ok(); });
  const Json list = describe_commands(f.dispatcher);
  // The description has one entry per table command, whether or not a handler was set for it.
  ASSERT_EQ(list.size(), command_table().size());
  auto find = [&](std::string_view name) {
    for (const auto& entry : list)
      if (entry["name"] == name) return entry;
    return Json();
  };
  EXPECT_EQ(find("pick_paste"), (Json{{"name", "pick_paste"},
                                      {"args", {{{"key", "text"}, {"type", "string"}, {"optional", true}},
                                                {{"key", "base64"}, {"type", "string"}, {"optional", true}},
                                                {{"key", "name"}, {"type", "string"}, {"optional", true}}}},
                                      {"body", "json"},
                                      {"handled", true}}));
  EXPECT_EQ(find("files_begin")["args"][2], (Json{{"key", "size"}, {"type", "number"}, {"optional", false}}));
  EXPECT_EQ(find("files_append")["body"], "bytes-in");
  EXPECT_EQ(find("files_read")["body"], "bytes-out");
  // handled is false because no handler was set for set_hotkey here.
  EXPECT_EQ(find("set_hotkey")["handled"], false);
}

TEST(CommandList, EveryNameIsUniqueAndLowerCase) {
  std::set<std::string_view> seen;
  for (const auto& command : command_table()) {
    EXPECT_TRUE(seen.insert(command.name).second) << command.name;
    for (char c : command.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << command.name;
  }
  // 34 is the count of distinct names in command_table, so adding or removing a command changes
  // it.
  EXPECT_EQ(seen.size(), 34u);  // open_main stands for the old files_show_main; with the desktop, menu, notification, keyring and sync-server commands
}

}  // namespace
}  // namespace lirra
