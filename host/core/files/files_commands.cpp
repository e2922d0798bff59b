/*
 * Registers the received-files commands on a dispatcher. Each handler turns a call's JSON
 * arguments into typed values and passes them to one FileStore method. Numeric arguments go
 * through a Numbers reader, which keeps only the first refused argument so that the error names
 * it. No store method runs when any number is refused. Path arguments are rebuilt from their UTF-8
 * bytes. Every handler captures the store by reference, so the store must outlive the dispatcher's
 * handlers.
 */
#include "core/files/files_commands.h"

#include <limits>
#include <optional>

namespace lirra {

namespace {

// A JSON number that is a whole number from 0 to `max`; fractions, negative
// numbers and larger numbers are refused rather than cut to fit.
std::optional<std::uint64_t> whole_number(const Json& value, std::uint64_t max) {
  // The JSON type keeps non-negative integers as unsigned and negative ones as signed. Floating
  // values match neither branch and fall through to refusal, so 3.0 is refused just like 3.5.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= max) return n;
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // Example: -1 fails the n >= 0 test instead of wrapping round to 2^64-1.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Reads the listed arguments as whole numbers and runs `then` with them, or
// answers which one is out of range.
struct Numbers {
  const CommandCall& call;
  std::string command;
  std::optional<std::string> problem;

  std::uint64_t get(const char* key, std::uint64_t max) {
    // Once one argument has failed, later reads return 0 and leave the first message in place, so
    // callers check `problem` only after all their reads.
    if (problem) return 0;
    auto n = whole_number(call.args[key], max);
    if (!n) {
      // Example: a count of 4294967296 in files_batch gives "command files_batch: argument count
      // must be a whole number from 0 to 4294967295".
      problem = "command " + command + ": argument " + key + " must be a whole number from 0 to " + std::to_string(max);
      return 0;
    }
    return *n;
  }
};

std::filesystem::path path_argument(const CommandCall& call) {
  const auto& text = call.args["path"].get_ref<const std::string&>();
  // The bytes are taken as UTF-8 through u8string, not through the narrow system encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

void install_files_commands(Dispatcher& d, FileStore& store) {
  d.set_handler(command::files_prefs, [&store](const CommandCall&) { return CommandResult::ok(store.prefs_view()); });
  d.set_handler(command::files_set_prefs, [&store](const CommandCall& call) {
    return store.set_prefs(call.args["ask"].get<bool>(), call.args["reset"].get<bool>());
  });
  d.set_handler(command::files_choose_folder, [&store](const CommandCall&) { return store.choose_folder(); });
  d.set_handler(command::files_batch, [&store](const CommandCall& call) {
    Numbers n{call, "files_batch", {}};
    const auto count = n.get("count", kMax32);
    if (n.problem) return CommandResult::error(*n.problem);
    return store.batch(static_cast<std::uint32_t>(count), call.args["from"].get<std::string>());
  });
  d.set_handler(command::files_begin, [&store](const CommandCall& call) {
    Numbers n{call, "files_begin", {}};
    const auto batch = n.get("batch", kMax32);
    const auto size = n.get("size", kMax64);
    if (n.problem) return CommandResult::error(*n.problem);
    return store.begin(static_cast<std::uint32_t>(batch), call.args["name"].get<std::string>(), size);
  });
  d.set_handler(command::files_append, [&store](const CommandCall& call) { return store.append(call); });
  // Close, finish and abort share one wrapper that reads a single handle argument and calls the
  // given member function. `name` is always a string literal here, so capturing the pointer stays
  // valid.
  const auto by_handle = [&d, &store](const char* name, CommandResult (FileStore::*step)(std::uint32_t)) {
    d.set_handler(name, [&store, name, step](const CommandCall& call) {
      Numbers n{call, name, {}};
      const auto handle = n.get("handle", kMax32);
      if (n.problem) return CommandResult::error(*n.problem);
      return (store.*step)(static_cast<std::uint32_t>(handle));
    });
  };
  by_handle("files_close", &FileStore::close);
  by_handle("files_finish", &FileStore::finish);
  by_handle("files_abort", &FileStore::abort);
  d.set_handler(command::files_read, [&store](const CommandCall& call) {
    Numbers n{call, "files_read", {}};
    // The offset may use the full 64-bit range while the length is capped at 32 bits; any smaller
    // read limit is left to the store.
    const auto offset = n.get("offset", kMax64);
    const auto length = n.get("length", kMax32);
    if (n.problem) return CommandResult::error(*n.problem);
    return store.read(path_argument(call), offset, static_cast<std::uint32_t>(length));
  });
  d.set_handler(command::files_reveal, [&store](const CommandCall& call) { return store.reveal(path_argument(call)); });
}

}  // namespace lirra
