/*
 * Builds the command list from the contract once, checks each call's arguments and headers against
 * it, and runs the installed handler. dispatch looks the name up, validates the call, then either
 * runs the handler at once on the calling thread or hands it to the worker pool, carrying the
 * result back to the completion through a shared cell. Every handler runs inside run_guarded, so
 * an exception becomes an error result instead of leaving the dispatcher. describe_commands turns
 * the same table into JSON for the page, marking which commands have a handler.
 */
#include "core/commands.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/log.h"

namespace lirra {

namespace {

// The table is the contract's (contract/commands.json), so the page, the host
// and their tests all check calls against the same list.
std::vector<CommandInfo> build_table() {
  std::vector<CommandInfo> table;
  for (const auto& command : contract::kCommands) {
    CommandInfo info{command.name, {}};
    for (std::size_t i = 0; i < command.arg_count; ++i) {
      const auto& arg = command.args[i];
      // Any argument kind other than Boolean or String is taken as Number.
      const ArgType type = arg.kind == contract::ArgKind::Boolean  ? ArgType::Boolean
                           : arg.kind == contract::ArgKind::String ? ArgType::String
                                                                   : ArgType::Number;
      info.args.push_back({arg.key, type, arg.optional});
    }
    // Anything but Worker runs on the UI thread, and any body other than the two byte kinds is
    // JSON.
    info.run_on = command.runs == contract::Runs::Worker ? RunOn::Worker : RunOn::Ui;
    info.body = command.body == contract::Body::BytesIn    ? BodyKind::BytesIn
                : command.body == contract::Body::BytesOut ? BodyKind::BytesOut
                                                           : BodyKind::Json;
    table.push_back(std::move(info));
  }
  return table;
}

// Worded to pair with json_type_name in one error sentence, as in "must be a string, not a
// number".
const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::Boolean: return "a boolean";
    case ArgType::String: return "a string";
    case ArgType::Number: return "a number";
  }
  // Reached only for a value outside the three listed enumerators.
  return "?";
}

// Every numeric JSON kind (signed, unsigned, floating) falls to the default and reads as "a
// number".
const char* json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: return "nothing";
    default: return "a number";
  }
}

// is_number accepts integers and floats alike, so 1.5 passes a Number argument.
bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::Boolean: return value.is_boolean();
    case ArgType::String: return value.is_string();
    case ArgType::Number: return value.is_number();
  }
  return false;
}

// Only ASCII digits, 1 to 19 of them: a sign, point or space fails, so "-1" and " 5" are rejected.
bool is_decimal(const std::string& text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A handler that throws answers its error and the program goes on: one
// failing command must not end the tray, the shortcut and the other window.
CommandResult run_guarded(const std::string& name, const CommandHandler& handler, const CommandCall& call) {
  std::string reason;
  try {
    return handler(call);
  } catch (const std::exception& error) {
    // The reason is both logged and put into the error text the page may show.
    reason = error.what();
  } catch (...) {
    reason = "an unknown error";
  }
  log::failure(log::Area::Bridge, "command " + name + " failed: " + reason);
  return CommandResult::error("Lirra couldn't finish that (" + name + "): " + reason);
}

}  // namespace

const std::vector<CommandInfo>& command_table() {
  // Built on the first call (function-local static initialization runs once) and never changed
  // afterwards, so pointers handed out by find_command stay valid for the program's lifetime.
  static const std::vector<CommandInfo> table = build_table();
  return table;
}

// Linear search by exact name; null for any name the table does not hold.
const CommandInfo* find_command(std::string_view name) {
  for (const auto& command : command_table())
    if (command.name == name) return &command;
  return nullptr;
}

std::string check_arguments(const CommandInfo& command, const CommandCall& call) {
  const std::string name(command.name);
  if (command.body != BodyKind::BytesIn && !call.args.is_object())
    return "command " + name + " needs its arguments as an object, not " + json_type_name(call.args);
  for (const auto& arg : command.args) {
    auto it = call.args.find(arg.key);
    // A null value counts as absent: an optional argument may be sent as null, while a required
    // one sent as null is reported missing.
    if (it == call.args.end() || it->is_null()) {
      if (arg.optional) continue;
      return "command " + name + " is missing the argument " + arg.key;
    }
    if (!has_type(*it, arg.type))
      return "command " + name + ": argument " + arg.key + " must be " + type_name(arg.type) + ", not " +
             json_type_name(*it);
  }
  // Every listed header is required; only a Number header has its form checked, and a String
  // header accepts any text, even empty.
  for (const auto& header : command.headers) {
    auto it = call.headers.find(header.key);
    if (it == call.headers.end()) return "command " + name + " is missing the header " + header.key;
    if (header.type == ArgType::Number && !is_decimal(it->second))
      return "command " + name + ": header " + header.key + " must be a decimal number";
  }
  // An empty answer means the call passes; dispatch treats any non-empty text as the error to
  // report.
  return {};
}

Json describe_commands(const Dispatcher& dispatcher) {
  // The page's type words, distinct from the phrases type_name uses in error texts; headers are
  // not described.
  auto type_word = [](ArgType type) {
    switch (type) {
      case ArgType::Boolean: return "boolean";
      case ArgType::String: return "string";
      case ArgType::Number: return "number";
    }
    return "?";
  };
  auto body_word = [](BodyKind body) {
    switch (body) {
      case BodyKind::Json: return "json";
      case BodyKind::BytesIn: return "bytes-in";
      case BodyKind::BytesOut: return "bytes-out";
    }
    return "?";
  };
  Json list = Json::array();
  for (const auto& command : command_table()) {
    Json args = Json::array();
    for (const auto& arg : command.args)
      args.push_back({{"key", arg.key}, {"type", type_word(arg.type)}, {"optional", arg.optional}});
    list.push_back({{"name", command.name},
                    {"args", std::move(args)},
                    {"body", body_word(command.body)},
                    {"handled", dispatcher.has_handler(command.name)}});
  }
  return list;
}

Dispatcher::Dispatcher(WorkerPool& workers) : workers_(workers) {}

void Dispatcher::set_handler(std::string_view name, CommandHandler handler) {
  if (!find_command(name)) throw std::logic_error("no such command in the list: " + std::string(name));
  // A later call for the same name replaces the earlier handler.
  handlers_.insert_or_assign(std::string(name), std::move(handler));
}

void Dispatcher::dispatch(const std::string& name, CommandCall call, Completion done) const {
  // Checks run in this order: unknown name, bad arguments, no handler; each answers done at once,
  // before anything reaches a worker.
  const CommandInfo* command = find_command(name);
  if (!command) {
    done(CommandResult::error("unknown command " + name));
    return;
  }
  if (auto problem = check_arguments(*command, call); !problem.empty()) {
    done(CommandResult::error(problem));
    return;
  }
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    done(CommandResult::error("Lirra can't do " + name + " yet"));
    return;
  }
  if (command->run_on == RunOn::Ui) {
    // UI commands run synchronously, so done is called before dispatch returns.
    done(run_guarded(name, it->second, call));
    return;
  }
  // The result travels from the worker to the UI thread through this cell.
  auto result = std::make_shared<std::optional<CommandResult>>();
  // Copied, so the task does not refer into handlers_ and a later set_handler cannot change a call
  // already in flight.
  auto handler = it->second;
  // GCC 12 at -O2 takes the moved-from temporary's byte buffer, inlined into
  // this lambda, for a stack object and warns that it is freed
  // (-Wfree-nonheap-object, a known false positive of that release); no
  // buffer here is ever on the stack.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
  // The completion dereferences the cell without checking it, so it relies on the pool calling
  // then_on_ui only after task has run and filled it.
  workers_.run([name, handler, call = std::move(call), result] { result->emplace(run_guarded(name, handler, call)); },
               [done = std::move(done), result] { done(std::move(**result)); });
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
}

}  // namespace lirra
