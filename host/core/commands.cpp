#include "core/commands.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace lirra {

namespace {

const ArgSpec kHandleArg{"handle", ArgType::Number};

std::vector<CommandSpec> build_specs() {
  using enum ArgType;
  return {
      {"desktop_info", {}},
      {"set_hotkey", {{"hotkey", String}}},
      {"set_start_at_login", {{"on", Boolean}}},
      {"set_capture_paused", {{"paused", Boolean}}},
      {"hide_pick", {}},
      {"open_main", {}},
      {"identity_load", {}},
      {"identity_save", {{"json", String}}},
      {"identity_clear", {}},
      {"restart_to_update", {}},
      {"open_url", {{"url", String}}},
      // Either `text`, or `base64` with `name`: the handler decides which.
      {"pick_paste", {{"text", String, true}, {"base64", String, true}, {"name", String, true}}, RunOn::Worker},
      {"ask_paste_permission", {}},
      // The page's "Paste" buttons read the clipboard through the host.
      {"clipboard_read", {}, RunOn::Worker},
      // Opens the folder of an export saved in this run, by its file name.
      {"show_download", {{"name", String}}},
      {"files_prefs", {}},
      {"files_set_prefs", {{"ask", Boolean}, {"reset", Boolean}}},
      {"files_choose_folder", {}, RunOn::Worker},
      {"files_batch", {{"count", Number}, {"from", String}}, RunOn::Worker},
      {"files_begin", {{"batch", Number}, {"name", String}, {"size", Number}}},
      // The `Lirra-Handle` header is read by the store itself: its absence or
      // a bad value has an answer of its own ("No handle").
      {"files_append", {}, RunOn::Ui, BodyKind::BytesIn},
      {"files_close", {kHandleArg}},
      {"files_finish", {kHandleArg}},
      {"files_abort", {kHandleArg}},
      {"files_read", {{"path", String}, {"offset", Number}, {"length", Number}}, RunOn::Ui, BodyKind::BytesOut},
      {"files_reveal", {{"path", String}}},
      {"files_show_main", {}},
  };
}

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::Boolean: return "a boolean";
    case ArgType::String: return "a string";
    case ArgType::Number: return "a number";
  }
  return "?";
}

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

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::Boolean: return value.is_boolean();
    case ArgType::String: return value.is_string();
    case ArgType::Number: return value.is_number();
  }
  return false;
}

bool is_decimal(const std::string& text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const std::vector<CommandSpec>& command_specs() {
  static const std::vector<CommandSpec> specs = build_specs();
  return specs;
}

const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : command_specs())
    if (spec.name == name) return &spec;
  return nullptr;
}

std::string check_arguments(const CommandSpec& spec, const CommandCall& call) {
  const std::string command(spec.name);
  if (spec.body != BodyKind::BytesIn && !call.args.is_object())
    return "command " + command + " needs its arguments as an object, not " + json_type_name(call.args);
  for (const auto& arg : spec.args) {
    auto it = call.args.find(arg.key);
    if (it == call.args.end() || it->is_null()) {
      if (arg.optional) continue;
      return "command " + command + " is missing the argument " + arg.key;
    }
    if (!has_type(*it, arg.type))
      return "command " + command + ": argument " + arg.key + " must be " + type_name(arg.type) + ", not " +
             json_type_name(*it);
  }
  for (const auto& header : spec.headers) {
    auto it = call.headers.find(header.key);
    if (it == call.headers.end()) return "command " + command + " is missing the header " + header.key;
    if (header.type == ArgType::Number && !is_decimal(it->second))
      return "command " + command + ": header " + header.key + " must be a decimal number";
  }
  return {};
}

Dispatcher::Dispatcher(WorkerPool& workers) : workers_(workers) {}

void Dispatcher::set_handler(std::string_view name, CommandHandler handler) {
  if (!find_command(name)) throw std::logic_error("no such command in the list: " + std::string(name));
  handlers_.insert_or_assign(std::string(name), std::move(handler));
}

void Dispatcher::dispatch(const std::string& name, CommandCall call, Completion done) const {
  const CommandSpec* spec = find_command(name);
  if (!spec) {
    done(CommandResult::error("unknown command " + name));
    return;
  }
  if (auto problem = check_arguments(*spec, call); !problem.empty()) {
    done(CommandResult::error(problem));
    return;
  }
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    done(CommandResult::error("Lirra can't do " + name + " yet"));
    return;
  }
  if (spec->run_on == RunOn::Ui) {
    done(it->second(call));
    return;
  }
  // The result travels from the worker to the UI thread through this cell.
  auto result = std::make_shared<std::optional<CommandResult>>();
  auto handler = it->second;
  workers_.run([handler, call = std::move(call), result] { result->emplace(handler(call)); },
               [done = std::move(done), result] { done(std::move(**result)); });
}

}  // namespace lirra
