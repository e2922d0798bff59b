/*
 * Checks that parse_accelerator turns shortcut text into an Accelerator of four modifier flags and
 * one canonical key name, or into nothing, and that describe writes text which parses back to the
 * same value. A table of named texts drives one parameterised test. Each row's name becomes the
 * test's name, and PrintTo shows the raw text when a row fails. Two plain tests then compare
 * describe's output with fixed strings and run a parse, describe, parse loop.
 */
#include <gtest/gtest.h>

#include "core/accelerator.h"

namespace lirra {
namespace {

// One table row: the name becomes the gtest name suffix, so it must be unique and use only
// letters, digits and underscores.
struct AcceleratorText {
  const char* name;
  const char* text;
  std::optional<Accelerator> expected;  // nothing: not a shortcut
};

// gtest finds this overload by argument-dependent lookup in the same namespace and uses it in
// failure messages, so a failing row prints its input text instead of the struct's raw bytes.
void PrintTo(const AcceleratorText& c, std::ostream* out) { *out << c.text; }

// Arguments follow Accelerator's member order: control, alt, shift, super, then the key. The key
// is the canonical name the parser must produce, so "v" is expected as "V", "Return" as "Enter"
// and "ArrowUp" as "Up".
Accelerator keys(bool control, bool alt, bool shift, bool super, const char* key) {
  return Accelerator{control, alt, shift, super, key};
}

class AcceleratorParsing : public ::testing::TestWithParam<AcceleratorText> {};

// Comparing the optionals checks both outcomes in one line: a nullopt row checks rejection, and a
// valued row checks every flag and the key together, which needs Accelerator's operator==.
TEST_P(AcceleratorParsing, ReadsModifiersAndOneKey) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_accelerator(c.text), c.expected);
}

// A row reports as, for example, Texts/AcceleratorParsing.ReadsModifiersAndOneKey/plus_char. The
// rows pin down the splitting rules. "Ctrl++" gives the key "+", but "Ctrl++V" and "++" are
// rejected, so a plus is a key only as the last part. "V+Ctrl" shows that modifiers must come
// first, and "Ctrl+Control+V" shows a repeated modifier is accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceleratorParsing,
    ::testing::Values(
        // Valid texts: every modifier spelling, key families, letter case.
        AcceleratorText{"default", "CommandOrControl+Shift+V", keys(true, false, true, false, "V")},
        AcceleratorText{"lower_case", "commandorcontrol+shift+v", keys(true, false, true, false, "V")},
        AcceleratorText{"mixed_case", "cTRL+aLt+f5", keys(true, true, false, false, "F5")},
        AcceleratorText{"cmd_or_ctrl", "CmdOrCtrl+K", keys(true, false, false, false, "K")},
        AcceleratorText{"control_named", "Control+Alt+Shift+Super+Z", keys(true, true, true, true, "Z")},
        AcceleratorText{"option_is_alt", "Option+1", keys(false, true, false, false, "1")},
        AcceleratorText{"meta_is_super", "Meta+Space", keys(false, false, false, true, "Space")},
        AcceleratorText{"command_is_super", "Command+Shift+Enter", keys(false, false, true, true, "Enter")},
        AcceleratorText{"cmd_is_super", "Cmd+Tab", keys(false, false, false, true, "Tab")},
        AcceleratorText{"web_capture_order", "Control+Command+Alt+Shift+F12", keys(true, true, true, true, "F12")},
        AcceleratorText{"return_is_enter", "Ctrl+Return", keys(true, false, false, false, "Enter")},
        AcceleratorText{"esc", "Alt+Esc", keys(false, true, false, false, "Escape")},
        AcceleratorText{"f24", "Ctrl+F24", keys(true, false, false, false, "F24")},
        AcceleratorText{"navigation", "Ctrl+PageDown", keys(true, false, false, false, "PageDown")},
        AcceleratorText{"arrow", "Alt+ArrowUp", keys(false, true, false, false, "Up")},
        AcceleratorText{"arrow_short", "Alt+left", keys(false, true, false, false, "Left")},
        AcceleratorText{"editing", "Ctrl+Backspace", keys(true, false, false, false, "Backspace")},
        AcceleratorText{"punctuation_char", "Ctrl+/", keys(true, false, false, false, "/")},
        AcceleratorText{"punctuation_name", "Ctrl+Semicolon", keys(true, false, false, false, ";")},
        AcceleratorText{"shifted_char", "Ctrl+Shift+!", keys(true, false, true, false, "!")},
        AcceleratorText{"plus_named", "Ctrl+Plus", keys(true, false, false, false, "+")},
        AcceleratorText{"plus_char", "Ctrl++", keys(true, false, false, false, "+")},
        AcceleratorText{"plus_alone", "+", keys(false, false, false, false, "+")},
        AcceleratorText{"plus_alone_named", "Plus", keys(false, false, false, false, "+")},
        AcceleratorText{"web_key_code", "Ctrl+KeyQ", keys(true, false, false, false, "Q")},
        AcceleratorText{"web_digit_code", "Ctrl+Digit4", keys(true, false, false, false, "4")},
        AcceleratorText{"numpad", "Ctrl+Numpad7", keys(true, false, false, false, "Numpad7")},
        AcceleratorText{"spaces_around_parts", "Ctrl + Shift + V", keys(true, false, true, false, "V")},
        AcceleratorText{"repeated_modifier", "Ctrl+Control+V", keys(true, false, false, false, "V")},
        AcceleratorText{"key_alone", "F9", keys(false, false, false, false, "F9")},
        // Not shortcuts.
        AcceleratorText{"unknown_key", "Ctrl+Shift+Banana", std::nullopt},
        AcceleratorText{"unknown_modifier", "Hyper+V", std::nullopt},
        AcceleratorText{"modifiers_only", "Ctrl+Shift", std::nullopt},
        AcceleratorText{"modifier_alone", "Alt", std::nullopt},
        AcceleratorText{"two_keys", "Ctrl+A+B", std::nullopt},
        AcceleratorText{"key_before_modifier", "V+Ctrl", std::nullopt},
        AcceleratorText{"empty", "", std::nullopt},
        AcceleratorText{"empty_part", "Ctrl++V", std::nullopt},
        AcceleratorText{"two_pluses", "++", std::nullopt},
        AcceleratorText{"trailing_plus", "Ctrl+", std::nullopt},
        AcceleratorText{"f0", "Ctrl+F0", std::nullopt},
        AcceleratorText{"f25", "Ctrl+F25", std::nullopt},
        AcceleratorText{"not_ascii", "Ctrl+\xC3\xA9", std::nullopt},
        AcceleratorText{"two_characters", "Ctrl+AB", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever order or spelling the input uses, the output uses the canonical names in the order
// Control, Alt, Shift, Super: "Meta+Option+return" comes out as "Alt+Super+Enter".
TEST(Accelerator, DescribesItselfCanonically) {
  EXPECT_EQ(describe(*parse_accelerator("cmdorctrl+shift+v")), "Control+Shift+V");
  EXPECT_EQ(describe(*parse_accelerator("Meta+Option+return")), "Alt+Super+Enter");
}

// What is written back to prefs.json must read as the same shortcut. "PLUS"
// once described itself as "+", which did not parse (found by fuzzing).
TEST(Accelerator, ReadsBackWhatItDescribes) {
  // The texts include keys whose names stand for punctuation characters. ASSERT_TRUE returns from
  // the whole test on a text that does not parse, so *parsed is never taken from an empty
  // optional.
  for (const char* text : {"PLUS", "Ctrl+Plus", "Shift++", "F9", "Super+BracketLeft", "Alt+Shift+Comma"}) {
    const auto parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed) << text;
    // The Accelerator values are compared, not the texts, so describe may choose any spelling as
    // long as it reads back as the same shortcut.
    EXPECT_EQ(parse_accelerator(describe(*parsed)), parsed) << text;
  }
}

}  // namespace
}  // namespace lirra
