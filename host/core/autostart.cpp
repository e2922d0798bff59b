/*
 * Writes, reads and checks the XDG autostart entry that starts the program at login.
 * autostart_entry quotes the program path into an Exec line. autostart_entry_enabled and
 * autostart_entry_program read an entry back through for_each_main_key, undoing the same escapes
 * in reverse order. stable_program_path picks a path that outlives updates, and check_autostart
 * compares the entry's program with it to decide what the switch shows and whether the entry is
 * rewritten.
 */
#include "core/autostart.h"

#include "app_config.h"
#include "core/json.h"
#include "core/update/semver.h"

#include <vector>

namespace lirra {

namespace {

// Text counts as UTF-8 when dumping it as a Json string throws no Json exception.
bool is_utf8(std::string_view text) {
  try {
    (void)Json(std::string(text)).dump();
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

// One argument of an Exec line: in double quotes with " ` $ \ escaped, then
// the string-value escape of the file format doubles every backslash, and "%"
// is doubled so it is not taken for a field code.
std::string exec_argument(std::string_view argument) {
  // There are two layers, undone in reverse by autostart_entry_program. For example, a\b becomes
  // "a\\b" after quoting and "a\\\\b" in the file, and /x/100% becomes "/x/100%%".
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

// Also drops \r, so a file with CRLF line ends reads like one with LF.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Calls `fn` with each key and value of the entry's main group, in order.
template <typename Fn>
void for_each_main_key(std::string_view text, Fn fn) {
  // Keys before the first group header, or in any other group, are skipped. A later "[Desktop
  // Entry]" header turns matching on again.
  bool in_main_group = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    fn(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
  }
}

// The string-value escapes of the file format: \s \n \t \r \\.
std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end is kept, and so is one before a letter not in the list: "\q"
    // stays "\q".
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += value[i]; break;
    }
  }
  return out;
}

constexpr std::string_view kProgramName = "lirra";

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // Empty parts are dropped, so "/a//b/" gives "a" and "b".
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// The folder that holds a path ("/a/b" → "/a").
std::string_view parent(std::string_view path) {
  // When the only slash is the first character, the result is empty: "/a" gives "".
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

}  // namespace

std::string autostart_file_name() { return std::string(config::kIdentifier) + ".desktop"; }

std::optional<std::string> autostart_entry(std::string_view program) {
  // Only absolute paths are accepted. Bytes below 0x20 and DEL are refused, since a newline would
  // end the Exec line and start a new key.
  if (program.empty() || program.front() != '/' || !is_utf8(program)) return std::nullopt;
  for (char c : program)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + std::string(config::kProductName) + "\n";
  text += "Comment=Replies and clips, a shortcut away\n";
  text += "Exec=" + exec_argument(program) + " --hidden\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

bool autostart_entry_enabled(std::string_view text) {
  // The entry is on unless a line says otherwise. A single Hidden=true or
  // X-GNOME-Autostart-enabled=false in the main group is enough to switch it off.
  bool enabled = true;
  for_each_main_key(text, [&](std::string_view key, std::string_view value) {
    if (key == "Hidden" && value == "true") enabled = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
  });
  return enabled;
}

std::optional<std::string> autostart_entry_program(std::string_view text) {
  std::optional<std::string> exec;
  for_each_main_key(text, [&](std::string_view key, std::string_view value) {
    // Only the first Exec line of the main group counts.
    if (key == "Exec" && !exec) exec = unescape_value(value);
  });
  if (!exec) return std::nullopt;
  const std::string& line = *exec;
  std::string program;
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    // Inside quotes a backslash escapes " ` $ and itself.
    for (i = 1;; ++i) {
      if (i >= line.size()) return std::nullopt;  // the quote never closes
      const char c = line[i];
      if (c == '"') break;
      if (c == '\\' && i + 1 < line.size()) {
        const char next = line[i + 1];
        if (next == '"' || next == '`' || next == '$' || next == '\\') {
          program += next;
          ++i;
          continue;
        }
      }
      program += c;
    }
  } else {
    // Without quotes, the program runs up to the first space or tab, so "/usr/bin/lirra --hidden"
    // gives "/usr/bin/lirra".
    for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) program += line[i];
  }
  // "%%" is a literal "%"; field codes belong to the arguments, not the program.
  std::string out;
  for (std::size_t j = 0; j < program.size(); ++j) {
    out += program[j];
    if (program[j] == '%' && j + 1 < program.size() && program[j + 1] == '%') ++j;
  }
  // An empty result, as from Exec="", counts as no program.
  if (out.empty()) return std::nullopt;
  return out;
}

bool is_versioned_program_path(std::string_view path) {
  // …/lib/lirra/<version>/bin/lirra
  const auto parts = split_path(path);
  // At least five parts are needed. /home/u/.local/lib/lirra/1.2.3/bin/lirra matches when
  // update::parse_semver accepts "1.2.3".
  if (parts.size() < 5) return false;
  const auto n = parts.size();
  return parts[n - 1] == kProgramName && parts[n - 2] == "bin" && update::parse_semver(parts[n - 3]).has_value() &&
         parts[n - 4] == kProgramName && parts[n - 5] == "lib";
}

std::string stable_program_path(std::string_view running, const Runnable& runnable) {
  if (!is_versioned_program_path(running)) return std::string(running);
  // Up from …/<prefix>/lib/lirra/<version>/bin/lirra.
  const std::string_view root = parent(parent(parent(running)));  // …/<prefix>/lib/lirra
  const std::string_view prefix = parent(parent(root));            // …/<prefix>
  const std::string launcher = std::string(prefix) + "/bin/" + std::string(kProgramName);
  if (runnable(launcher)) return launcher;
  return std::string(root) + "/current/bin/" + std::string(kProgramName);
}

AutostartCheck check_autostart(const std::optional<std::string>& text, std::string_view stable, const Runnable& runnable) {
  AutostartCheck check;
  // No entry, or one the user switched off in the desktop's own settings:
  // that choice stands.
  if (!text || !autostart_entry_enabled(*text)) return check;
  const auto program = autostart_entry_program(*text);
  check.starts = program && runnable(*program);
  if (program && *program == stable) return check;
  // This is reached only when the program differs from `stable` or is missing. An entry that
  // cannot run is rewritten, and so is a runnable one inside a version folder. A runnable entry
  // elsewhere, such as /usr/bin/lirra while a build runs, is left as it is.
  check.repair = !check.starts || is_versioned_program_path(*program);
  return check;
}

}  // namespace lirra
