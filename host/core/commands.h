#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "lirra_contract.h"

namespace lirra {

enum class ArgType { Boolean, String, Number };

struct ArgInfo {
  const char* key;
  ArgType type;
  bool optional = false;
};

// Where a command's handler runs: on the UI thread before the dispatcher
// returns, or as a task on the worker pool.
enum class RunOn { Ui, Worker };

// Commands that move file contents take or give raw bytes instead of JSON.
enum class BodyKind { Json, BytesIn, BytesOut };

struct CommandInfo {
  std::string_view name;
  std::vector<ArgInfo> args;
  RunOn run_on = RunOn::Ui;
  BodyKind body = BodyKind::Json;
  std::vector<ArgInfo> headers = {};  // request headers, for BytesIn commands
};

// The single list of commands the page may call: names, argument keys and
// types, and where each runs. The dispatcher checks every call against it.
const std::vector<CommandInfo>& command_table();
const CommandInfo* find_command(std::string_view name);

struct CommandCall {
  Json args = Json::object();
  Bytes body;
  bool has_body = false;  // raw bytes came with the call (they may be none)
  std::map<std::string, std::string> headers;
};

// Success with a JSON value (null for "nothing"), success with raw bytes, or a
// human-readable error text that the page may show as it is.
class CommandResult {
 public:
  static CommandResult ok(Json value = nullptr) { return CommandResult(std::move(value)); }
  static CommandResult bytes(Bytes data) { return CommandResult(std::move(data)); }
  static CommandResult error(std::string text) { return CommandResult(Error{std::move(text)}); }

  bool is_error() const { return std::holds_alternative<Error>(value_); }
  bool is_bytes() const { return std::holds_alternative<Bytes>(value_); }
  const Json& json() const { return std::get<Json>(value_); }
  const Bytes& data() const { return std::get<Bytes>(value_); }
  const std::string& error_text() const { return std::get<Error>(value_).text; }

 private:
  struct Error {
    std::string text;
  };
  template <class T>
  explicit CommandResult(T value) : value_(std::move(value)) {}
  std::variant<Json, Bytes, Error> value_;
};

using CommandHandler = std::function<CommandResult(const CommandCall&)>;
using Completion = std::function<void(CommandResult)>;

// Runs work off the UI thread. The shell posts to a thread pool and brings the
// completion back to the UI thread; tests run work inline.
class WorkerPool {
 public:
  virtual ~WorkerPool() = default;
  virtual void run(std::function<void()> task, std::function<void()> then_on_ui) = 0;
};

// Checks each call against the command list and runs its handler.
class Dispatcher {
 public:
  explicit Dispatcher(WorkerPool& workers);

  // Installs the handler of a listed command; an unlisted name is a
  // programming error and throws.
  void set_handler(std::string_view name, CommandHandler handler);

  // Answers through `done` exactly once: at once for UI-thread commands and
  // errors, later for worker commands.
  void dispatch(const std::string& name, CommandCall call, Completion done) const;

  bool has_handler(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

 private:
  WorkerPool& workers_;
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// The command list as the page sees it: each command's name, arguments
// (key, "string" | "number" | "boolean", optional), body kind ("json",
// "bytes-in", "bytes-out") and whether this host has a handler for it. The
// bridge hands it to the page, so both halves check calls against one list.
Json describe_commands(const Dispatcher& dispatcher);

// The error text for a call whose arguments do not match the list, or empty.
std::string check_arguments(const CommandInfo& command, const CommandCall& call);

}  // namespace lirra
