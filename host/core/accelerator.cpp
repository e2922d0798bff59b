/*
 * Turns shortcut text such as "Ctrl+Shift+V" into an Accelerator, and an Accelerator back into
 * text. parse_accelerator splits the text at "+", then trims and upper-cases each part. Every part
 * but the last must resolve through modifier_named, and the last through key_named, which also
 * yields the canonical key name. describe writes the flags in a fixed order before the key, so
 * "Control++" describes Control with the plus key, and the separator rule in parse_accelerator
 * reads it back as the same accelerator.
 */
#include "core/accelerator.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

namespace lirra {

namespace {

// Only ASCII letters change. The unsigned char cast keeps bytes above 0x7F from reaching toupper
// as negative values. Both lookup tables below hold upper-case spellings only and rely on this.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Only spaces and tabs are stripped, so "Control + A" parses like "Control+A".
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

enum class Modifier { Control, Alt, Shift, Super };

std::optional<Modifier> modifier_named(const std::string& name) {
  static const std::array<std::pair<std::string_view, Modifier>, 14> kModifiers{{
      {"COMMANDORCONTROL", Modifier::Control},
      {"COMMANDORCTRL", Modifier::Control},
      {"CMDORCTRL", Modifier::Control},
      {"CMDORCONTROL", Modifier::Control},
      {"CONTROL", Modifier::Control},
      {"CTRL", Modifier::Control},
      {"ALT", Modifier::Alt},
      {"OPTION", Modifier::Alt},
      {"SHIFT", Modifier::Shift},
      {"SUPER", Modifier::Super},
      {"META", Modifier::Super},
      {"COMMAND", Modifier::Super},
      {"CMD", Modifier::Super},
      {"WIN", Modifier::Super},
  }};
  for (const auto& [spelling, modifier] : kModifiers)
    if (name == spelling) return modifier;
  return std::nullopt;
}

// Named keys, with the web's key-code spellings and the usual short forms.
std::optional<std::string> key_named(const std::string& name) {
  static const std::vector<std::pair<std::string_view, std::string_view>> kNames{
      {"SPACE", "Space"},         {"ENTER", "Enter"},         {"RETURN", "Enter"},
      {"TAB", "Tab"},             {"ESCAPE", "Escape"},       {"ESC", "Escape"},
      {"BACKSPACE", "Backspace"}, {"DELETE", "Delete"},       {"DEL", "Delete"},
      {"INSERT", "Insert"},       {"HOME", "Home"},           {"END", "End"},
      {"PAGEUP", "PageUp"},       {"PAGEDOWN", "PageDown"},   {"UP", "Up"},
      {"ARROWUP", "Up"},          {"DOWN", "Down"},           {"ARROWDOWN", "Down"},
      {"LEFT", "Left"},           {"ARROWLEFT", "Left"},      {"RIGHT", "Right"},
      {"ARROWRIGHT", "Right"},    {"PRINTSCREEN", "PrintScreen"}, {"PAUSE", "Pause"},
      {"PLUS", "+"},              {"MINUS", "-"},             {"EQUAL", "="},
      {"COMMA", ","},             {"PERIOD", "."},            {"SLASH", "/"},
      {"BACKSLASH", "\\"},        {"SEMICOLON", ";"},         {"QUOTE", "'"},
      {"BACKQUOTE", "`"},         {"BRACKETLEFT", "["},       {"BRACKETRIGHT", "]"},
  };
  for (const auto& [spelling, canonical] : kNames)
    if (name == spelling) return std::string(canonical);

  // Accepts one or two decimal digits, enough for F1–F24. An empty or longer suffix is rejected
  // before stoi could see it.
  const auto is_digits = [](std::string_view text) {
    if (text.empty() || text.size() > 2) return false;
    for (char c : text)
      if (c < '0' || c > '9') return false;
    return true;
  };
  // Letters arrive upper-cased, so "a" yields "A". Any other single character outside the
  // punctuation list, including a lone non-ASCII byte, is no key.
  if (name.size() == 1) {
    const char c = name[0];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return name;
    static constexpr std::string_view kPunctuation = "`~!@#$%^&*()-_=+[]{}\\|;:'\",.<>/?";
    if (kPunctuation.find(c) != std::string_view::npos) return name;
    return std::nullopt;
  }
  // KeyA, Digit7 (the web's key codes).
  if (name.size() == 4 && name.starts_with("KEY") && name[3] >= 'A' && name[3] <= 'Z') return name.substr(3);
  if (name.size() == 6 && name.starts_with("DIGIT") && name[5] >= '0' && name[5] <= '9') return name.substr(5);
  if (name.size() == 7 && name.starts_with("NUMPAD") && name[6] >= '0' && name[6] <= '9')
    return "Numpad" + name.substr(6);
  // "F12" passes the digit check and the range and is kept. "F0" and "F05" fail the leading-zero
  // check, and "F25" fails the range. A lone "F" never gets here, because the one-character branch
  // took it.
  if (name[0] == 'F' && is_digits(std::string_view(name).substr(1)) && name[1] != '0') {
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  // Split at "+". A "+" right after a separator at the very end is the plus
  // key itself ("Control++"), and so is a "+" standing alone: that is how the
  // plus key without modifiers is written back.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Letting i reach text.size() closes the last part at the end of the text. "Ctrl+A" yields
  // "Ctrl" and "A", and "Control++" yields "Control", "" and "".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '+') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Two empty parts at the end become one "+" key. "Control++" ends as "Control" and "+", and "+"
  // alone, split into "" and "", ends as just "+". A single trailing empty part, as in "Control+",
  // stays and fails below.
  if (parts.size() >= 2 && trim(parts[parts.size() - 1]).empty() && trim(parts[parts.size() - 2]).empty()) {
    parts.pop_back();
    parts.back() = "+";
  }

  Accelerator result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = upper(trim(parts[i]));
    if (name.empty()) return std::nullopt;
    const bool last = i + 1 == parts.size();
    // A modifier given twice ("Ctrl+Control+A") just sets the same flag again.
    if (!last) {
      auto modifier = modifier_named(name);
      if (!modifier) return std::nullopt;
      switch (*modifier) {
        case Modifier::Control: result.control = true; break;
        case Modifier::Alt: result.alt = true; break;
        case Modifier::Shift: result.shift = true; break;
        case Modifier::Super: result.super = true; break;
      }
      continue;
    }
    auto key = key_named(name);
    if (!key) return std::nullopt;  // also a modifier standing where the key belongs
    result.key = *key;
  }
  return result;
}

// The text depends only on the fields, so equal accelerators give equal text whatever order their
// modifiers were first written in.
std::string describe(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.control) out += "Control+";
  if (accelerator.alt) out += "Alt+";
  if (accelerator.shift) out += "Shift+";
  if (accelerator.super) out += "Super+";
  return out + accelerator.key;
}

}  // namespace lirra
